package mf;

// A restricted method: without native access Java 24 and later warn.
public class Native {
    public static void main(String[] args) {
        try {
            System.loadLibrary("hull-no-such-library");
        } catch (UnsatisfiedLinkError e) {
            System.out.println("no such library");
        }
    }
}
