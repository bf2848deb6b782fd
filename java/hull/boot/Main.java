package hull.boot;

import java.io.File;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.security.CodeSource;

/**
 * The entry the launcher calls once its classes are defined: prepares the
 * run and names the application's main class, whose {@code main} the
 * launcher then calls itself, as {@code java} does, so that the bottom
 * frame of the main thread is the application's.
 */
public final class Main {
    /** The settings key that names the main class, a dotted name. */
    static final String MAIN_CLASS_KEY = "main.class";

    // How java asks for a main method it cannot start.
    private static final String DEFINE_MAIN = ", please define the main method as: public static void main(String[] args)";

    private Main() {
    }

    /**
     * {@code launch}: 0 the flags ("D" trace, "V" verbose), 1 the executable's
     * path, 2 the ResourceDir, 3 the settings text, 4 the offsets of the data
     * blocks, 5 the resource registry or null, 6... the user's arguments.
     * Returns the main class, which has a {@code public static void
     * main(String[])}, or a numbered message.
     */
    public static Object boot(Object[] launch) {
        String flags = text(launch, 0);
        System.setProperty("hull.exe.path", text(launch, 1));
        System.setProperty("hull.resource.dir", text(launch, 2));
        System.setProperty("hull.data.offsets", text(launch, 4));
        System.setProperty("hull.flags", flags);
        if (flags.indexOf('D') >= 0) System.setProperty("hull.trace", "true");
        if (flags.indexOf('V') >= 0) System.setProperty("hull.verbose", "true");
        if (launch.length > 5 && launch[5] instanceof Resources) Loader.serve((Resources) launch[5]);

        String name = setting(text(launch, 3), MAIN_CLASS_KEY);
        if (name == null) return "51 The package names no main class (setting " + MAIN_CLASS_KEY + ").";
        // A package of jars names the executable itself on the class path,
        // so its classes come through the parent, as under java -cp.
        ClassLoader loader = Loader.instance();
        Class<?> main;
        String refusal;
        try {
            main = Class.forName(name, false, loader);
            refusal = refusal(main);
        } catch (ClassNotFoundException e) {
            return "52 The main class " + name + " is not in the package.";
        } catch (UnsupportedClassVersionError e) {
            return versionRefused(name, loader);
        } catch (LinkageError e) {
            return "52 The main class " + name + " cannot be loaded: " + e;
        }
        if (refusal != null) return refusal;
        Thread.currentThread().setContextClassLoader(loader);
        dropOwnClassPathEntry();
        return main;
    }

    /**
     * java.class.path as under java, the application's entries only: the
     * system class loader read the class path when the VM started and
     * keeps this side's jar, so only the property the application reads
     * changes, before its main class initialises.
     */
    static void dropOwnClassPathEntry() {
        String path = System.getProperty("java.class.path");
        CodeSource source = Main.class.getProtectionDomain().getCodeSource();
        URL own = source == null ? null : source.getLocation();
        if (path == null || own == null || !"file".equals(own.getProtocol())) return;
        File ownFile;
        try {
            ownFile = new File(own.toURI()).getAbsoluteFile();
        } catch (Exception e) {
            return;
        }
        StringBuilder kept = new StringBuilder();
        boolean dropped = false;
        for (String element : path.split(File.pathSeparator, -1)) {
            if (!dropped && new File(element).getAbsoluteFile().equals(ownFile)) {
                dropped = true;
                continue;
            }
            if (kept.length() > 0) kept.append(File.pathSeparator);
            kept.append(element);
        }
        if (dropped) System.setProperty("java.class.path", kept.toString());
    }

    // What java says of a main class whose main it cannot start, or null.
    // As for java, the method is public, and the class need not be.
    static String refusal(Class<?> main) {
        Method method;
        try {
            method = main.getMethod("main", String[].class);
        } catch (NoSuchMethodException e) {
            return "53 Main method not found in class " + main.getName() + DEFINE_MAIN;
        }
        String declared = method.getDeclaringClass().getName();
        if (!Modifier.isStatic(method.getModifiers())) return "53 Main method is not static in class " + declared + DEFINE_MAIN;
        if (method.getReturnType() != void.class)
            return "53 Main method must return a value of type void in class " + declared + DEFINE_MAIN;
        return null;
    }

    /**
     * A class for a newer Java than the one running: one message with the
     * version the class needs, read from its own bytes, and the runtime's,
     * as the launcher words it for a class it defines.
     */
    static String versionRefused(String name, ClassLoader loader) {
        int major = classMajor(loader, name.replace('.', '/') + ".class");
        String needs = major > 0 ? "Java " + (major - 44) + " or later (class file version " + major + ")"
                                 : "a newer Java";
        return "32 The application's class " + name + " needs " + needs + "; the Java runtime "
                + System.getProperty("java.home") + " is Java " + System.getProperty("java.version") + ".";
    }

    private static int classMajor(ClassLoader loader, String resource) {
        try (java.io.InputStream in = loader.getResourceAsStream(resource)) {
            if (in == null) return 0;
            byte[] head = new byte[8];
            int n = 0;
            for (int got; n < head.length && (got = in.read(head, n, head.length - n)) > 0; ) n += got;
            return n == head.length ? (head[6] & 0xFF) << 8 | (head[7] & 0xFF) : 0;
        } catch (java.io.IOException e) {
            return 0;
        }
    }

    private static String text(Object[] launch, int index) {
        Object o = index < launch.length ? launch[index] : null;
        return o == null ? "" : o.toString();
    }

    // The first line of the key, as the launcher reads settings; an empty
    // value counts as none.
    static String setting(String settings, String key) {
        String prefix = key + "=";
        for (String line : settings.split("\n")) {
            if (line.endsWith("\r")) line = line.substring(0, line.length() - 1);
            if (!line.startsWith(prefix)) continue;
            String value = line.substring(prefix.length()).trim();
            return value.isEmpty() ? null : value;
        }
        return null;
    }
}
