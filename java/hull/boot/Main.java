package hull.boot;

import java.io.File;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.security.CodeSource;
import java.util.Arrays;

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
    static final String FX_APPLICATION = "javafx.application.Application";

    // The forms of main, numbered as java's launcher numbers them: bit 1 a
    // main without arguments, bit 2 an instance's main.
    static final int WITHOUT_ARGUMENTS = 1;
    static final int INSTANCE = 2;
    // Not a form of main: the launcher hands the class to java's own JavaFX
    // helper and calls the helper's main, as java does for any JavaFX
    // application, with a main of its own or none.
    static final int THROUGH_JAVAFX = 4;
    private static final String FX_HELPER = "sun.launcher.LauncherHelper$FXHelper";
    // The first Java whose java starts instance and no-argument mains.
    static final int INSTANCE_MAINS_FROM = 25;

    private static int mainType;

    private Main() {
    }

    /**
     * {@code launch}: 0 the flags ("D" trace, "V" verbose), 1 the executable's
     * path, 2 the ResourceDir, 3 the settings text, 4 the offsets of the data
     * blocks, 5 the resource registry or null, 6... the user's arguments.
     * Returns the class whose main the launcher calls in the form
     * {@link #mainType()} gives, or a numbered message.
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

        mainType = 0;
        String name = setting(text(launch, 3), MAIN_CLASS_KEY);
        if (name == null) return "51 The package names no main class (setting " + MAIN_CLASS_KEY + ").";
        // A package of jars names the executable itself on the class path,
        // so its classes come through the parent, as under java -cp.
        ClassLoader loader = Loader.instance();
        Class<?> main;
        String refusal;
        try {
            main = Class.forName(name, false, loader);
            if (extendsFxApplication(main) && javaFxHelper()) {
                mainType = THROUGH_JAVAFX;
                Thread.currentThread().setContextClassLoader(loader);
                dropOwnClassPathEntry();
                return main;
            }
            Object chosen = choose(main, feature(System.getProperty("java.class.version")));
            refusal = chosen instanceof String ? (String) chosen : null;
            if (chosen instanceof Integer) mainType = (Integer) chosen;
            // An application of JavaFX without a main of its own starts as
            // java starts it, through JavaFX's launch.
            if (chosen == null) {
                FxLaunch.application = main;
                main = FxLaunch.class;
            }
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

    /**
     * How the launcher calls main in the class {@link #boot} named: 0
     * {@code static main(String[])}, or the sum of {@link #WITHOUT_ARGUMENTS}
     * and {@link #INSTANCE}, where an instance is made with the class's
     * constructor without arguments; or {@link #THROUGH_JAVAFX}: the class
     * goes to java's JavaFX helper, whose main the launcher calls.
     */
    public static int mainType() {
        return mainType;
    }

    // The feature release of the runtime, from the newest class file
    // version it reads (java.class.version): "52.0" is 8, "69.0" is 25.
    static int feature(String classVersion) {
        if (classVersion == null) return 8;
        int end = 0;
        while (end < classVersion.length() && end < 6 && Character.isDigit(classVersion.charAt(end))) end++;
        return end == 0 ? 8 : Math.max(8, Integer.parseInt(classVersion.substring(0, end)) - 44);
    }

    /**
     * The main that java of the feature release would start: the form as
     * for {@link #mainType()}, null for a JavaFX application that has none,
     * or what java would say instead, numbered.
     */
    static Object choose(Class<?> main, int feature) {
        String refusal;
        int type;
        if (feature >= INSTANCE_MAINS_FROM) {
            Method method = findMain(main);
            refusal = method == null ? notFound(main) : instanceRefusal(main, method);
            type = method == null ? 0 : (method.getParameterTypes().length == 0 ? WITHOUT_ARGUMENTS : 0)
                                        + (Modifier.isStatic(method.getModifiers()) ? 0 : INSTANCE);
        } else {
            refusal = refusal(main);
            type = 0;
        }
        if (refusal != null && extendsFxApplication(main)) return null;
        return refusal != null ? refusal : Integer.valueOf(type);
    }

    // Whether this runtime has java's JavaFX helper in the shape java calls
    // it; without it a JavaFX application without main goes through
    // Application.launch (FxLaunch).
    static boolean javaFxHelper() {
        try {
            Class<?> helper = Class.forName(FX_HELPER, false, null);
            helper.getDeclaredMethod("setFXLaunchParameters", String.class, int.class);
            return Modifier.isStatic(helper.getMethod("main", String[].class).getModifiers());
        } catch (ReflectiveOperationException | LinkageError | SecurityException e) {
            return false;
        }
    }

    static boolean extendsFxApplication(Class<?> main) {
        for (Class<?> c = main.getSuperclass(); c != null; c = c.getSuperclass()) {
            if (c.getName().equals(FX_APPLICATION)) return true;
        }
        return false;
    }

    private static String notFound(Class<?> main) {
        return "53 Main method not found in class " + main.getName() + DEFINE_MAIN
                + " or a JavaFX application class must extend " + FX_APPLICATION;
    }

    // The order java follows from 25 on: a main(String[]) that is public,
    // then one of any access, then a main(), each the class's own or
    // inherited; the one found is refused when it is private or returns a value.
    static Method findMain(Class<?> main) {
        Class<?>[] strings = {String[].class};
        Method m = find(main, true, true, strings);
        if (m == null) m = find(main, false, true, strings);
        if (m == null || !startable(m)) m = find(main, false, true, new Class<?>[0]);
        return m == null || !startable(m) ? null : m;
    }

    private static boolean startable(Method m) {
        return m.getReturnType() == void.class && !Modifier.isPrivate(m.getModifiers());
    }

    // A main the class declares hides the ones above it; else its
    // superclass's, else a default method of an interface.
    private static Method find(Class<?> c, boolean publicOnly, boolean withStatic, Class<?>[] parameters) {
        Method found = null;
        for (Method m : c.getDeclaredMethods()) {
            int mods = m.getModifiers();
            if (!m.getName().equals("main") || !Arrays.equals(m.getParameterTypes(), parameters)) continue;
            if ((publicOnly && !Modifier.isPublic(mods)) || (!withStatic && Modifier.isStatic(mods))) continue;
            if (found == null || found.getReturnType().isAssignableFrom(m.getReturnType())) found = m;
        }
        if (found != null) return found;
        if (c.getSuperclass() != null) found = find(c.getSuperclass(), publicOnly, withStatic, parameters);
        for (Class<?> i : c.getInterfaces()) {
            if (found == null) found = find(i, publicOnly, false, parameters);
        }
        return found;
    }

    // What java says of an instance main it cannot make an instance for.
    private static String instanceRefusal(Class<?> main, Method method) {
        if (Modifier.isStatic(method.getModifiers())) return null;
        String declared = method.getDeclaringClass().getName();
        if (Modifier.isAbstract(main.getModifiers()))
            return "53 abstract class " + declared + " can not be instantiated; please use a concrete class";
        if (main.isMemberClass() && !Modifier.isStatic(main.getModifiers()))
            return "53 non-static inner class " + declared + " constructor can not be invoked; make inner class static "
                    + "or move inner class out to separate source file";
        try {
            if (!Modifier.isPrivate(main.getDeclaredConstructor().getModifiers())) return null;
        } catch (NoSuchMethodException e) {
            // refused below, as a private one is
        }
        return "53 no non-private zero argument constructor found in class " + declared
                + "; remove private from existing constructor or define as: public " + declared + "()";
    }

    // What java before 25 says of a main class whose main it cannot start,
    // or null. The method is public, and the class need not be.
    static String refusal(Class<?> main) {
        Method method;
        try {
            method = main.getMethod("main", String[].class);
        } catch (NoSuchMethodException e) {
            return notFound(main);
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
