package eq3;

// Also in the second jar: the first on the class path wins.
public final class Shared {
    public static String who() {
        return "the first jar's";
    }
}
