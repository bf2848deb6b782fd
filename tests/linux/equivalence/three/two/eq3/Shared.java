package eq3;

public final class Shared {
    public static String who() {
        return "the second jar's";
    }
}
