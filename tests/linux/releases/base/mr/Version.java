package mr;

public final class Version {
    static String text() {
        return "the base copy";
    }
}
