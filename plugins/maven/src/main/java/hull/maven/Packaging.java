package hull.maven;

import java.io.File;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * What one hullpack run is given: the plugin's configuration as hullpack's
 * options, in the order hullpack documents them. Plain values, so that the
 * command can be checked without Maven.
 */
final class Packaging {
    String name;
    String executableName;
    String mainClass;
    File settingsFile;
    List<String> settings = new ArrayList<>();
    List<String> javaOptions = new ArrayList<>();
    File appDir;
    Map<String, String> runtimes = new LinkedHashMap<>();
    boolean jlink;
    List<String> addModules = new ArrayList<>();
    File icon;
    Map<String, String> versionInfo = new TreeMap<>();
    boolean noOptionsFile;
    /** The project's jar first, then its runtime dependencies in class path order. */
    List<File> jars = new ArrayList<>();

    /**
     * hullpack's arguments for `target`, writing `out`. A runtime image is
     * of one system, so each target takes its own from `runtimes`; --jlink
     * makes a Linux image and goes to the Linux target alone; the icon and
     * version information are Windows resources.
     */
    List<String> arguments(TargetSystem target, File out) {
        List<String> a = new ArrayList<>(target.stubOptions());
        add(a, "--out", out.getPath());
        add(a, "--name", name);
        add(a, "--exe-name", target.builtInName(executableName));
        if (settingsFile != null) add(a, "--settings", settingsFile.getPath());
        for (String s : settings) add(a, "--set", s);
        // The joined form: an option that begins with -- is a value, not one of hullpack's.
        for (String o : javaOptions) a.add("--java-options=" + o);
        if (noOptionsFile) a.add("--no-options-file");
        for (File jar : jars) add(a, "--jar", jar.getPath());
        if (mainClass != null && !mainClass.isEmpty()) add(a, "--main-class", mainClass);
        if (appDir != null) add(a, "--app-dir", appDir.getPath());
        String runtime = runtimes.get(target.name);
        if (runtime == null && target.console) runtime = runtimes.get(target.name.substring(0, target.name.length() - "-console".length()));
        if (runtime != null) add(a, "--runtime", runtime);
        if (jlink && !target.windows) a.add("--jlink");
        if (jlink && !target.windows) {
            for (String m : addModules) add(a, "--add-modules", m);
        }
        if (target.windows) {
            if (icon != null) add(a, "--icon", icon.getPath());
            for (Map.Entry<String, String> e : versionInfo.entrySet()) add(a, "--version-info", e.getKey() + "=" + e.getValue());
        }
        return a;
    }

    private static void add(List<String> a, String option, String value) {
        // Joined, so that a value which begins with "--" stays a value.
        a.add(value.startsWith("--") ? option + "=" + value : option);
        if (!value.startsWith("--")) a.add(value);
    }
}
