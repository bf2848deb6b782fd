package demo;

/** The demo application packaged by the README's first command. */
public final class Main {
    private Main() {}

    public static void main(String[] args) {
        System.out.println("Hello from the Hull demo, " + args.length + " argument(s)");
    }
}
