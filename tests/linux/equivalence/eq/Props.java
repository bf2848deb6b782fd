package eq;

// The VM's maximum heap and the system properties the arguments name, for
// the options given beside the executable.
public final class Props {
    public static void main(String[] args) {
        System.out.println("max heap MiB: " + (Runtime.getRuntime().maxMemory() >> 20));
        for (String a : args) System.out.println(a + ": " + System.getProperty(a));
    }
}
