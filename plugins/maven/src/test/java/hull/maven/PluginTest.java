package hull.maven;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.Arrays;
import java.util.List;

import org.junit.Rule;
import org.junit.Test;
import org.junit.rules.TemporaryFolder;

public class PluginTest {
    @Rule
    public TemporaryFolder temp = new TemporaryFolder();

    private static Packaging packaging() {
        Packaging p = new Packaging();
        p.name = "My App";
        p.executableName = "app";
        p.jars = Arrays.asList(new File("t/app.jar"), new File("r/dep.jar"));
        p.javaOptions = Arrays.asList("-Xmx1g -Da=b", "--enable-preview");
        p.settings = Arrays.asList("heap.mb=512");
        p.runtimes.put("linux", "/opt/jre-linux");
        p.runtimes.put("windows-x64", "/opt/jre-win64");
        p.jlink = true;
        p.addModules = Arrays.asList("java.sql");
        p.icon = new File("app.ico");
        p.versionInfo.put("version", "2.1");
        p.versionInfo.put("product", "App");
        p.noOptionsFile = true;
        return p;
    }

    // Each target its stub, its own runtime, and only the options hullpack
    // takes for its system; the jars in class path order; a value that
    // begins with -- joined to its option.
    @Test
    public void eachTargetGetsTheOptionsOfItsSystem() {
        Packaging p = packaging();
        List<String> common = Arrays.asList("--name", "My App");
        List<String> tail = Arrays.asList("--set", "heap.mb=512", "--java-options=-Xmx1g -Da=b", "--java-options=--enable-preview",
                "--no-options-file", "--jar", "t/app.jar", "--jar", "r/dep.jar");
        assertEquals(join(Arrays.asList("--linux", "--out", "out/app"), common, Arrays.asList("--exe-name", "app"), tail,
                Arrays.asList("--runtime", "/opt/jre-linux", "--jlink", "--add-modules", "java.sql")),
                p.arguments(TargetSystem.of("linux"), new File("out/app")));
        assertEquals(join(Arrays.asList("--x64", "--console", "--out", "out/app.exe"), common, Arrays.asList("--exe-name", "app.exe"), tail,
                Arrays.asList("--runtime", "/opt/jre-win64", "--icon", "app.ico", "--version-info", "product=App",
                        "--version-info", "version=2.1")),
                p.arguments(TargetSystem.of("windows-x64-console"), new File("out/app.exe")));
        assertEquals(join(Arrays.asList("--out", "out/app.exe"), common, Arrays.asList("--exe-name", "app.exe"), tail,
                Arrays.asList("--icon", "app.ico", "--version-info", "product=App", "--version-info", "version=2.1")),
                p.arguments(TargetSystem.of("windows-x86"), new File("out/app.exe")));
        p.mainClass = "demo.Main";
        p.appDir = new File("--odd");
        List<String> a = p.arguments(TargetSystem.of("windows-x86"), new File("o.exe"));
        assertTrue(a.toString(), a.containsAll(Arrays.asList("--main-class", "demo.Main", "--app-dir=--odd")));
    }

    @Test
    public void targetsAreNamedAsConfiguredOrRefusedWithTheirNames() {
        assertEquals("app", TargetSystem.of("linux").fileName("app"));
        assertEquals("app-windows-x86-console.exe", TargetSystem.of(" windows-x86-console ").fileName("app"));
        assertEquals("exe", TargetSystem.of("windows-x64").artifactType());
        try {
            TargetSystem.of("win64");
            fail();
        } catch (IllegalArgumentException e) {
            assertEquals("unknown target \"win64\": the targets are linux, windows-x64, windows-x64-console, windows-x86, "
                    + "windows-x86-console", e.getMessage());
        }
    }

    // The configured path alone when given; else the first of PATH that runs;
    // what is missing named either way.
    @Test
    public void hullpackIsTheConfiguredOneOrTheFirstOfThePath() throws IOException {
        File empty = temp.newFolder("empty");
        File plain = temp.newFolder("plain");
        File bin = temp.newFolder("bin");
        File notRunnable = new File(plain, "hullpack");
        Files.write(notRunnable.toPath(), new byte[0]);
        notRunnable.setExecutable(false);
        File program = new File(bin, "hullpack");
        Files.write(program.toPath(), new byte[0]);
        program.setExecutable(true);
        String path = empty + File.pathSeparator + plain + File.pathSeparator + bin;

        assertEquals(program, Hullpack.find(null, path).program);
        assertEquals(program, Hullpack.find(program, "").program);
        Hullpack.Found missing = Hullpack.find(new File(empty, "hullpack"), path);
        assertNull(missing.program);
        assertEquals("the configured hullpack " + new File(empty, "hullpack") + " does not exist: set <hullpack> (or "
                + "-Dhull.hullpack=) to the hullpack program of an installed Hull", missing.missing);
        Hullpack.Found none = Hullpack.find(null, empty + File.pathSeparator + plain);
        assertNull(none.program);
        assertTrue(none.missing, none.missing.startsWith("hullpack was not found: no <hullpack> (or -Dhull.hullpack=) is "
                + "configured, and no directory of PATH holds it (searched " + empty + File.pathSeparator + plain + ")"));
        assertTrue(Hullpack.find(null, null).missing.contains("(PATH is empty)"));
    }

    @SafeVarargs
    private static List<String> join(List<String>... parts) {
        List<String> all = new java.util.ArrayList<>();
        for (List<String> p : parts) all.addAll(p);
        return all;
    }
}
