package eq;

import java.security.CodeSource;

// What an application can tell about how it was started: its bottom frame,
// the command the VM names it by, its arguments, and with "where" its code
// source.
public final class Facts {
    public static void main(String[] args) {
        StackTraceElement[] stack = Thread.currentThread().getStackTrace();
        StackTraceElement bottom = stack[stack.length - 1];
        System.out.println("bottom frame: " + bottom.getClassName() + "." + bottom.getMethodName());
        System.out.println("frames: " + stack.length);
        System.out.println("sun.java.command: " + System.getProperty("sun.java.command"));
        for (String a : args) System.out.println("argument: " + a);
        if (args.length > 0 && args[0].equals("where")) {
            CodeSource source = Facts.class.getProtectionDomain().getCodeSource();
            System.out.println("code source: " + (source == null ? null : source.getLocation()));
        }
    }
}
