package sample;

import org.apache.commons.cli.CommandLine;
import org.apache.commons.cli.DefaultParser;
import org.apache.commons.cli.Options;

// Parses its arguments with its dependency and prints what it was given,
// a system property of the package's, and where its dependency came from.
public final class Greeter {
    public static void main(String[] args) throws Exception {
        Options options = new Options();
        options.addOption("n", "name", true, "whom to greet");
        CommandLine line = new DefaultParser().parse(options, args);
        System.out.println(System.getProperty("greeting", "no greeting") + ", " + line.getOptionValue("n", "world"));
        for (String rest : line.getArgs()) System.out.println("argument: " + rest);
        System.out.println("parser from a jar: " + DefaultParser.class.getProtectionDomain().getCodeSource().getLocation().getPath().endsWith(".jar"));
        if (line.getArgs().length > 0 && line.getArgs()[0].equals("fail")) System.exit(3);
    }
}
