package sig;

public final class Signed {
    public static String text() {
        return "from a signed jar";
    }
}
