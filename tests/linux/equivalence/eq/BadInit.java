package eq;

// A main class whose initializer throws before main can run.
public final class BadInit {
    static final int VALUE = Integer.parseInt("not a number");

    public static void main(String[] args) {
        System.out.println("never " + VALUE);
    }
}
