package eq;

// A static main without arguments, which java starts from 25 on.
public final class StaticNoArgs {
    static void main() {
        System.out.println("static main() of " + StaticNoArgs.class.getName());
    }
}
