package mr;

public final class Version {
    static String text() {
        return "the copy for Java 9 and later";
    }
}
