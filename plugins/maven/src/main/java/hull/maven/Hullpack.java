package hull.maven;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;

/** Finding hullpack and running it with its output passed on line by line. */
final class Hullpack {
    private Hullpack() {}

    /** What a search for hullpack found: the program, or why there is none. */
    static final class Found {
        final File program;
        final String missing;

        private Found(File program, String missing) {
            this.program = program;
            this.missing = missing;
        }
    }

    /**
     * The configured path when one is given (it must be there and runnable;
     * no other is tried then, so a mistyped path is never hidden by another
     * hullpack), else the first runnable hullpack of the search path.
     */
    static Found find(File configured, String searchPath) {
        if (configured != null) {
            if (configured.isFile() && configured.canExecute()) return new Found(configured, null);
            String why = configured.isFile() ? "is not executable" : configured.exists() ? "is not a file" : "does not exist";
            return new Found(null, "the configured hullpack " + configured + " " + why
                    + ": set <hullpack> (or -Dhull.hullpack=) to the hullpack program of an installed Hull");
        }
        List<String> seen = new ArrayList<>();
        if (searchPath != null) {
            for (String dir : searchPath.split(File.pathSeparator, -1)) {
                if (dir.isEmpty()) continue;
                seen.add(dir);
                for (String name : new String[] {"hullpack", "hullpack.exe"}) {
                    File candidate = new File(dir, name);
                    if (candidate.isFile() && candidate.canExecute()) return new Found(candidate, null);
                }
            }
        }
        return new Found(null, "hullpack was not found: no <hullpack> (or -Dhull.hullpack=) is configured, and no "
                + "directory of PATH holds it (" + (seen.isEmpty() ? "PATH is empty" : "searched " + String.join(File.pathSeparator, seen))
                + "); install Hull (its hullpack in PATH), or set <hullpack> to its path");
    }

    /** Runs the command with its output and errors as lines to `line`; its exit code. */
    static int run(List<String> command, File directory, Consumer<String> line) throws IOException, InterruptedException {
        ProcessBuilder builder = new ProcessBuilder(command).directory(directory).redirectErrorStream(true);
        Process process = builder.start();
        // hullpack reads nothing: its input ends at once.
        process.getOutputStream().close();
        try (BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String text; (text = out.readLine()) != null;) line.accept(text);
        }
        return process.waitFor();
    }
}
