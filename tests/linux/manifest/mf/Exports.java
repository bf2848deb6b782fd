package mf;

// Calls a public method of a package java.base exports to no one.
public class Exports {
    public static void main(String[] args) throws Exception {
        Object booted = Class.forName("jdk.internal.misc.VM").getMethod("isBooted").invoke(null);
        System.out.println("jdk.internal.misc exported: " + booted);
    }
}
