package eq;

// Prints, then leaves main with an exception that has a cause.
public final class Thrower {
    public static void main(String[] args) {
        System.out.println("before the exception");
        try {
            deeper();
        } catch (IllegalArgumentException e) {
            throw new IllegalStateException("main gives up", e);
        }
    }

    private static void deeper() {
        throw new IllegalArgumentException("the cause");
    }
}
