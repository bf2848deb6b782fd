package eq;

// How deep main's thread can call before its stack runs out: run with -Xint
// the count follows the thread's stack size closely.
public final class Depth {
    private static long depth;

    private static void down() {
        ++depth;
        down();
    }

    public static void main(String[] args) {
        try {
            down();
        } catch (StackOverflowError e) {
            // The count is the answer.
        }
        System.out.println("depth: " + depth);
    }
}
