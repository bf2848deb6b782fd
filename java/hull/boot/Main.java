package hull.boot;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * The entry the launcher calls once its classes are defined: starts the
 * application's main class as {@code java} would, on the calling thread.
 */
public final class Main {
    /** The settings key that names the main class, a dotted name. */
    static final String MAIN_CLASS_KEY = "main.class";

    private Main() {
    }

    /**
     * {@code launch}: 0 the flags ("D" trace, "V" verbose), 1 the executable's
     * path, 2 the ResourceDir, 3 the settings text, 4 the offsets of the data
     * blocks, 5 the resource registry or null, 6... the user's arguments.
     * Returns null after a normal end, or a numbered message. What the
     * application throws is thrown on unchanged.
     */
    public static String boot(Object[] launch) throws Throwable {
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
        ClassLoader loader = Loader.loader();
        Class<?> main;
        try {
            main = Class.forName(name, false, loader);
        } catch (ClassNotFoundException e) {
            return "52 The main class " + name + " is not in the package.";
        } catch (UnsupportedClassVersionError e) {
            return versionRefused(name, loader);
        } catch (LinkageError e) {
            return "52 The main class " + name + " cannot be loaded: " + e;
        }
        Method method;
        try {
            method = main.getMethod("main", String[].class);
        } catch (NoSuchMethodException e) {
            method = null;
        }
        if (method == null || !Modifier.isStatic(method.getModifiers()) || method.getReturnType() != void.class)
            return "53 The main class " + name + " has no method public static void main(String[]).";
        // A main class that is not public is started as java starts it.
        try {
            method.setAccessible(true);
        } catch (RuntimeException e) {
            // invoke says why, if it must
        }

        String[] args = new String[Math.max(0, launch.length - 6)];
        for (int i = 0; i < args.length; i++) args[i] = (String) launch[6 + i];
        Thread.currentThread().setContextClassLoader(loader);
        try {
            method.invoke(null, (Object) args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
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
