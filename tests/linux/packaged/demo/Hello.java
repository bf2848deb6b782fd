package demo;

// A class the package carries: the launcher defines it from memory.
public final class Hello {
    private Hello() {}

    public static String hello() {
        return "4 hello from a packaged class";
    }
}
