package hull.boot;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.ServiceLoader;

/**
 * The Java runtime side without the launcher. The payload classes (the
 * directory given as the argument) are defined into the loader from their
 * bytes, as the launcher does, and the entry gets the array the launcher
 * builds. Exits with 1 after the first failed check of each case.
 */
public final class JavaSideTest {
    private static int failures;
    static final String EXECUTABLE = "/opt/app/App";

    interface Case {
        void run() throws Throwable;
    }

    public static void main(String[] args) throws Exception {
        Path payload = Paths.get(args[0]);
        Loader loader = (Loader) Loader.loader(EXECUTABLE);
        check(loader.getParent() == ClassLoader.getSystemClassLoader(), "the loader's parent is the system loader");
        check(Loader.loader(EXECUTABLE) == loader, "one loader");
        // Named with slashes, as the launcher names them.
        for (String name : new String[] {"app/Main", "app/NoMain", "app/NotVoid", "app/IntMain", "app/Hidden", "app/Provider"})
            loader.define(name, Files.readAllBytes(payload.resolve(name + ".class")));

        run("resources", JavaSideTest::resources);
        run("loader", JavaSideTest::loader);
        run("entry", JavaSideTest::entry);
        run("entry refusals", JavaSideTest::entryRefusals);
        run("main by the runtime's rules", JavaSideTest::mainByRuntime);
        if (failures > 0) {
            System.out.println(failures + " failed");
            System.exit(1);
        }
        System.out.println("all passed");
    }

    static void resources() throws Exception {
        Resources r = new Resources();
        check(r.put("res/app.properties", bytes("k=v\n")) == null, "first put returns null");
        Object before = r.put("res/twice.txt", bytes("first"));
        check(before == null, "first copy has no predecessor");
        check(Arrays.equals((byte[]) r.put("res/twice.txt", bytes("second")), bytes("first")),
              "a repeated name returns the copy before it");
        check(text(r.stream("res/app.properties")).equals("k=v\n"), "stream");
        check(new String(r.get("res/twice.txt"), StandardCharsets.UTF_8).equals("first"), "the first copy is found");
        check(r.get("nothing") == null && r.url("nothing") == null && r.stream("nothing") == null, "a missing name");
        check(r.urls("nothing").isEmpty(), "no URLs for a missing name");

        URL url = r.url("res/app.properties");
        check(url.getProtocol().equals("hull"), "protocol " + url);
        check(text(url.openStream()).equals("k=v\n"), "the URL opens the bytes");
        check(url.openConnection().getContentLengthLong() == 4, "content length");
        check(url.equals(r.url("res/app.properties")) && url.hashCode() == r.url("res/app.properties").hashCode(),
              "equal URLs");

        List<URL> twice = r.urls("res/twice.txt");
        check(twice.size() == 2, "one URL per copy");
        check(text(twice.get(0).openStream()).equals("first") && text(twice.get(1).openStream()).equals("second"),
              "each URL opens its own copy: " + twice);
        check(!twice.get(0).equals(twice.get(1)), "the copies' URLs differ");

        // A library that resolves a name beside a resource keeps working.
        URL beside = new URL(url, "twice.txt");
        check(text(beside.openStream()).equals("first"), "a relative URL " + beside);
        try {
            new URL(url, "missing.txt").openStream();
            check(false, "a missing name opens");
        } catch (FileNotFoundException expected) {
            // as a file URL would say
        }
    }

    static void loader() throws Exception {
        ClassLoader loader = Loader.instance();
        Resources r = new Resources();
        Loader.serve(r);
        check(loader.getResource("res/a.txt") == null, "nothing before it is put");
        r.put("res/a.txt", bytes("alpha"));
        r.put("res/a.txt", bytes("again"));
        r.put("META-INF/services/java.lang.Runnable", bytes("# a comment\napp.Provider\n"));
        // Also in the class path's jar: the parent's copy comes first.
        r.put("hull/boot/Main.class", bytes("packaged"));

        check(text(loader.getResource("res/a.txt").openStream()).equals("alpha"), "getResource");
        check(text(loader.getResourceAsStream("res/a.txt")).equals("alpha"), "getResourceAsStream");
        check(loader.getResourceAsStream("res/none") == null, "getResourceAsStream of a missing name");
        List<String> all = new ArrayList<String>();
        for (URL u : Collections.list(loader.getResources("res/a.txt"))) all.add(text(u.openStream()));
        check(all.equals(Arrays.asList("alpha", "again")), "getResources gives every copy in order: " + all);

        List<URL> shadowed = Collections.list(loader.getResources("hull/boot/Main.class"));
        check(shadowed.size() == 2 && shadowed.get(0).getProtocol().equals("jar")
                  && shadowed.get(1).getProtocol().equals("hull"), "the parent's copy first: " + shadowed);
        check(!text(loader.getResourceAsStream("hull/boot/Main.class")).equals("packaged"),
              "the parent's copy wins as a stream");

        int ran = 0;
        for (Runnable p : ServiceLoader.load(Runnable.class, loader)) {
            check(p.getClass().getClassLoader() == loader, "the provider is a packaged class");
            p.run();
            ran++;
        }
        check(ran == 1 && "ran".equals(System.getProperty("test.provider")), "ServiceLoader found " + ran);

        check(Class.forName("app.Main", false, loader).getClassLoader() == loader, "a defined class is found");
        check(loader.loadClass("java.lang.String") == String.class, "the JDK's classes come from the parent");
        try {
            loader.loadClass("app.Nowhere");
            check(false, "an unknown class loads");
        } catch (ClassNotFoundException expected) {
            check("app.Nowhere".equals(expected.getMessage()), "the exception names the class");
        }
    }

    static void entry() throws Throwable {
        Resources r = new Resources();
        r.put("res/from-entry.txt", bytes("entry"));
        Thread.currentThread().setContextClassLoader(ClassLoader.getSystemClassLoader());
        // This side's jar first on the test's class path, the test's classes after it.
        String classPath = System.getProperty("java.class.path");
        Object result = Main.boot(launch("DV", "\nheap.mb=300\nmain.class=app.Main\nmain.class=app.NoMain\n", r,
                                         "one", "two words", ""));
        Class<?> main = Class.forName("app.Main", false, Loader.instance());
        check(result == main, "the entry names the main class: " + result);
        check(Thread.currentThread().getContextClassLoader() == Loader.instance(), "the context loader is the loader");
        String rest = classPath.substring(classPath.indexOf(File.pathSeparatorChar) + 1);
        check(rest.equals(System.getProperty("java.class.path")),
              "java.class.path without this side's jar: " + System.getProperty("java.class.path"));
        check("/opt/app/App".equals(System.getProperty("hull.exe.path")), "hull.exe.path");
        check("/tmp/r1-2".equals(System.getProperty("hull.resource.dir")), "hull.resource.dir");
        check("4096,8192".equals(System.getProperty("hull.data.offsets")), "hull.data.offsets");
        check("DV".equals(System.getProperty("hull.flags")), "hull.flags");
        check("true".equals(System.getProperty("hull.trace")) && "true".equals(System.getProperty("hull.verbose")),
              "hull.trace and hull.verbose");
        check(text(Loader.instance().getResourceAsStream("res/from-entry.txt")).equals("entry"),
              "the entry's registry serves the loader");
        // The code source is the executable, as a jar's classes have the jar.
        URL where = main.getProtectionDomain().getCodeSource().getLocation();
        check(where.equals(new File(EXECUTABLE).toURI().toURL()), "the code source names the executable: " + where);
        check(main.getPackage() != null && "app".equals(main.getPackage().getName()), "the class has its package");

        check(Main.boot(launch("", "\nmain.class=app.Main\n", null)) == main, "no arguments, no registry");
        check(Main.boot(launch("", "\nmain.class=app.Hidden\n", null)) == Class.forName("app.Hidden", false, Loader.instance()),
              "a main class that is not public");
    }

    // What java would refuse, in its words.
    static void entryRefusals() throws Throwable {
        String[][] cases = {
            {"\nheap.mb=300\n", "51 "},
            {"\nmain.class=\n", "51 "},
            {"", "51 "},
            {"\nmain.class=app.Nowhere\n", "52 The main class app.Nowhere "},
            {"\nmain.class=app.NoMain\n", "53 Main method is not static in class app.NoMain, please define"},
            {"\nmain.class=app.NotVoid\n", "53 Main method must return a value of type void in class app.NotVoid, please"},
            {"\nmain.class=app.IntMain\n", "53 Main method must return a value of type void in class app.IntMain, please"},
            {"\nmain.class=app.Provider\n", "53 Main method not found in class app.Provider, please define"},
        };
        for (String[] c : cases) {
            Object result = Main.boot(launch("", c[0], null));
            check(result instanceof String && ((String) result).startsWith(c[1]) && ((String) result).length() > 4,
                  "settings " + c[0].replace('\n', '|') + " give " + result);
        }
    }

    // The same classes under the rules of java before 25 and from 25 on,
    // whatever Java runs the test: an instance main(String[]) is form 2
    // from 25 on and refused before; the release comes from the runtime's
    // class file version.
    static void mainByRuntime() throws Throwable {
        ClassLoader l = Loader.instance();
        Class<?> instance = Class.forName("app.NoMain", false, l);
        check(Integer.valueOf(Main.INSTANCE).equals(Main.choose(instance, 25)), "instance main(String[]) on 25");
        check(String.valueOf(Main.choose(instance, 24)).startsWith("53 Main method is not static"), "and on 24");
        check(Integer.valueOf(0).equals(Main.choose(Class.forName("app.Main", false, l), 25)), "a static main on 25");
        check(String.valueOf(Main.choose(Class.forName("app.IntMain", false, l), 25)).startsWith("53 Main method not found"),
              "a main returning int on 25");
        check(Main.feature("52.0") == 8 && Main.feature("61.0") == 17 && Main.feature("69.0") == 25
                      && Main.feature(null) == 8 && Main.feature("45.3") == 8,
              "feature releases");
    }

    static Object[] launch(String flags, String settings, Resources r, String... args) {
        Object[] launch = new Object[6 + args.length];
        launch[0] = flags;
        launch[1] = EXECUTABLE;
        launch[2] = "/tmp/r1-2";
        launch[3] = settings;
        launch[4] = "4096,8192";
        launch[5] = r;
        System.arraycopy(args, 0, launch, 6, args.length);
        return launch;
    }

    static void run(String name, Case c) {
        int before = failures;
        try {
            c.run();
        } catch (Throwable t) {
            failures++;
            System.out.println("FAIL " + name + ": " + t);
            t.printStackTrace(System.out);
        }
        System.out.println((failures == before ? "ok   " : "FAIL ") + name);
    }

    static void check(boolean ok, String what) {
        if (ok) return;
        failures++;
        System.out.println("  failed: " + what);
    }

    static byte[] bytes(String s) {
        return s.getBytes(StandardCharsets.UTF_8);
    }

    static String text(InputStream in) throws IOException {
        if (in == null) return "(null)";
        try (InputStream s = in) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            byte[] buf = new byte[4096];
            for (int n; (n = s.read(buf)) > 0;) out.write(buf, 0, n);
            return new String(out.toByteArray(), StandardCharsets.UTF_8);
        }
    }
}
