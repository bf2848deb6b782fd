package eq;

// No main at all.
public final class NoMain {
    public static void helper() {
    }
}
