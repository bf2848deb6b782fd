package hull.maven;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * A system an executable is made for, as the plugin's configuration names
 * it: {@code linux}, {@code windows-x64} or {@code windows-x86}, each Windows
 * one a window program unless {@code -console} follows.
 */
final class TargetSystem {
    static final List<String> NAMES = Collections.unmodifiableList(Arrays.asList(
            "linux", "windows-x64", "windows-x64-console", "windows-x86", "windows-x86-console"));

    final String name;
    final boolean windows;
    final boolean console;
    final boolean x64;

    private TargetSystem(String name) {
        this.name = name;
        this.windows = name.startsWith("windows-");
        this.console = name.endsWith("-console");
        this.x64 = name.startsWith("windows-x64");
    }

    /** The target a configuration names, or an exception that lists the names there are. */
    static TargetSystem of(String name) {
        String n = name == null ? "" : name.trim();
        if (!NAMES.contains(n)) {
            throw new IllegalArgumentException("unknown target \"" + name + "\": the targets are " + String.join(", ", NAMES));
        }
        return new TargetSystem(n);
    }

    /** hullpack's options that pick the launcher stub for this target. */
    List<String> stubOptions() {
        List<String> options = new ArrayList<>();
        if (!windows) options.add("--linux");
        if (x64) options.add("--x64");
        if (console) options.add("--console");
        return options;
    }

    /** The executable's file name for a program of this base name. */
    String fileName(String executableName) {
        return windows ? executableName + "-" + name + ".exe" : executableName;
    }

    /** The name the executable calls itself by (hullpack's --exe-name). */
    String builtInName(String executableName) {
        return windows ? executableName + ".exe" : executableName;
    }

    /** The artifact type it is attached as: install and deploy carry it under this extension. */
    String artifactType() {
        return windows ? "exe" : "bin";
    }
}
