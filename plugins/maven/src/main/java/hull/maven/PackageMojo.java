package hull.maven;

import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

import org.apache.maven.artifact.DependencyResolutionRequiredException;
import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoExecutionException;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugin.logging.Log;
import org.apache.maven.plugins.annotations.Component;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.plugins.annotations.ResolutionScope;
import org.apache.maven.project.MavenProject;
import org.apache.maven.project.MavenProjectHelper;

/**
 * Packages the project's jar and its runtime dependencies into one
 * executable per target with hullpack, writes each into the build
 * directory and attaches it to the build, so that install and deploy carry
 * it. Runs in the package phase, after the jar is made.
 */
@Mojo(name = "package", defaultPhase = LifecyclePhase.PACKAGE, requiresDependencyResolution = ResolutionScope.RUNTIME,
        threadSafe = true)
public final class PackageMojo extends AbstractMojo {
    @Parameter(defaultValue = "${project}", readonly = true, required = true)
    private MavenProject project;

    @Component
    private MavenProjectHelper projectHelper;

    /** The hullpack program; without it, the first hullpack of PATH. */
    @Parameter(property = "hull.hullpack")
    private File hullpack;

    /** linux, windows-x64, windows-x86, and windows-x64-console, windows-x86-console for console programs. */
    @Parameter(defaultValue = "linux")
    private List<String> targets;

    /** The display name shown in captions and messages (hullpack --name). */
    @Parameter(defaultValue = "${project.name}", required = true)
    private String name;

    /** The executable's base name: target/NAME on Linux, target/NAME-TARGET.exe on Windows, calling itself NAME.exe. */
    @Parameter(defaultValue = "${project.artifactId}", required = true)
    private String executableName;

    /** The main class (hullpack --main-class); without it, the Main-Class of the project's jar. */
    @Parameter(property = "hull.mainClass")
    private String mainClass;

    /** A settings file of key=value lines (hullpack --settings). */
    @Parameter
    private File settingsFile;

    /** Settings as key=value, each one hullpack --set, after those of settingsFile. */
    @Parameter
    private List<String> settings;

    /** JVM options, each one hullpack --java-options: -Xmx512m, or several split as a command line. */
    @Parameter
    private List<String> javaOptions;

    /** The application's installation directory, carried whole (hullpack --app-dir). */
    @Parameter
    private File appDir;

    /** A runtime image to carry, per target: {@code <runtimes><linux>/opt/jre</linux></runtimes>} (hullpack --runtime). */
    @Parameter
    private Map<String, String> runtimes;

    /** The Linux target's runtime linked by jlink from the modules the jars need (hullpack --jlink). */
    @Parameter(property = "hull.jlink", defaultValue = "false")
    private boolean jlink;

    /** With jlink: more modules to link (hullpack --add-modules). */
    @Parameter
    private List<String> addModules;

    /** The Windows executables' icon, a .ico file (hullpack --icon). */
    @Parameter
    private File icon;

    /** Windows version information: product, version, company, description, copyright (hullpack --version-info). */
    @Parameter
    private Map<String, String> versionInfo;

    /** The launcher reads no options file beside the executable (hullpack --no-options-file). */
    @Parameter(defaultValue = "false")
    private boolean noOptionsFile;

    /** Makes nothing. */
    @Parameter(property = "hull.skip", defaultValue = "false")
    private boolean skip;

    @Override
    public void execute() throws MojoExecutionException, MojoFailureException {
        if (skip) {
            getLog().info("Hull: skipped (hull.skip)");
            return;
        }
        if ("pom".equals(project.getPackaging())) {
            getLog().info("Hull: a pom project has no jar to package");
            return;
        }
        List<TargetSystem> chosen = chosenTargets();
        Packaging packaging = packaging();
        Hullpack.Found found = Hullpack.find(hullpack, System.getenv("PATH"));
        if (found.program == null) throw new MojoExecutionException(found.missing);
        File directory = new File(project.getBuild().getDirectory());
        for (TargetSystem target : chosen) {
            File out = new File(directory, target.fileName(executableName));
            pack(found.program, packaging, target, out);
            projectHelper.attachArtifact(project, target.artifactType(), target.name, out);
        }
    }

    private List<TargetSystem> chosenTargets() throws MojoExecutionException {
        List<TargetSystem> chosen = new ArrayList<>();
        if (targets == null || targets.isEmpty()) throw new MojoExecutionException("Hull: <targets> names no target; the targets are "
                + String.join(", ", TargetSystem.NAMES));
        for (String t : targets) {
            try {
                chosen.add(TargetSystem.of(t));
            } catch (IllegalArgumentException e) {
                throw new MojoExecutionException("Hull: " + e.getMessage());
            }
        }
        return chosen;
    }

    private Packaging packaging() throws MojoExecutionException {
        Packaging p = new Packaging();
        p.name = name;
        p.executableName = executableName;
        p.mainClass = mainClass;
        p.settingsFile = settingsFile;
        if (settings != null) p.settings.addAll(settings);
        if (javaOptions != null) p.javaOptions.addAll(javaOptions);
        p.appDir = appDir;
        if (runtimes != null) {
            for (String key : runtimes.keySet()) {
                if (!TargetSystem.NAMES.contains(key)) throw new MojoExecutionException("Hull: <runtimes> names \"" + key
                        + "\", which is no target; the targets are " + String.join(", ", TargetSystem.NAMES));
            }
            p.runtimes.putAll(runtimes);
        }
        p.jlink = jlink;
        if (addModules != null) p.addModules.addAll(addModules);
        p.icon = icon;
        if (versionInfo != null) p.versionInfo.putAll(versionInfo);
        p.noOptionsFile = noOptionsFile;
        p.jars = classPath();
        return p;
    }

    /**
     * The project's jar, then the jars of the runtime class path in Maven's
     * order. The build's own classes directory is the jar's content, and is
     * left out; any other directory (a module of the reactor that was not
     * packaged) cannot be carried.
     */
    private List<File> classPath() throws MojoExecutionException {
        File jar = project.getArtifact().getFile();
        if (jar == null || !jar.isFile()) throw new MojoExecutionException("Hull: the project's jar has not been made"
                + (jar == null ? "" : " (" + jar + " is no file)")
                + ": run the goal in the package phase, after the jar (mvn package)");
        List<File> jars = new ArrayList<>();
        jars.add(jar);
        File classes = new File(project.getBuild().getOutputDirectory());
        List<String> elements;
        try {
            elements = project.getRuntimeClasspathElements();
        } catch (DependencyResolutionRequiredException e) {
            throw new MojoExecutionException("Hull: the runtime dependencies are not resolved: " + e.getMessage(), e);
        }
        for (String element : elements) {
            File f = new File(element);
            if (f.getAbsoluteFile().equals(classes.getAbsoluteFile())) continue;
            if (!f.isFile()) throw new MojoExecutionException("Hull: the runtime class path holds " + f
                    + ", which is no jar (a module of the build that is not packaged yet?); hullpack carries jars");
            jars.add(f);
        }
        return jars;
    }

    private void pack(File program, Packaging packaging, TargetSystem target, File out) throws MojoExecutionException {
        List<String> command = new ArrayList<>();
        command.add(program.getPath());
        command.addAll(packaging.arguments(target, out));
        Log log = getLog();
        log.info("Hull: " + target.name + ": " + String.join(" ", command));
        String[] lastError = {null};
        int code;
        try {
            code = Hullpack.run(command, project.getBasedir(), line -> {
                if (line.startsWith("hullpack: error")) {
                    lastError[0] = line;
                    log.error(line);
                } else if (line.startsWith("hullpack: warning")) {
                    log.warn(line);
                } else {
                    log.info(line);
                }
            });
        } catch (IOException e) {
            throw new MojoExecutionException("Hull: " + program + " could not be run: " + e.getMessage(), e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new MojoExecutionException("Hull: interrupted while hullpack ran", e);
        }
        if (code != 0) throw new MojoExecutionException("Hull: hullpack ended with exit " + code + " making " + out + " ("
                + target.name + ")" + (lastError[0] == null ? "" : ": " + lastError[0]));
    }
}
