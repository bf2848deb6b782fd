package mr;

// Prints which copy of a versioned class the JVM chose, and uses a class
// of a signed jar.
public final class Main {
    public static void main(String[] args) {
        System.out.println("version: " + Version.text());
        System.out.println("signed: " + sig.Signed.text());
    }
}
