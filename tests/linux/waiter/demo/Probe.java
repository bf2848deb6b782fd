package demo;

import java.io.IOException;

// Prints what an application finds around it: its library path, whether
// a library named by its first argument loads, its PATH, and whether a
// command named by its second argument starts.
public final class Probe {
    private Probe() {}

    public static void main(String[] args) throws Exception {
        System.out.println("library.path=" + System.getProperty("java.library.path"));
        try {
            System.loadLibrary(args[0]);
            System.out.println("library=loaded");
        } catch (UnsatisfiedLinkError e) {
            System.out.println("library=refused");
        }
        System.out.println("PATH=" + System.getenv("PATH"));
        try {
            Process p = new ProcessBuilder(args[1]).inheritIO().start();
            System.out.println("command=started " + p.waitFor());
        } catch (IOException e) {
            System.out.println("command=not found");
        }
    }
}
