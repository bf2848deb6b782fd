package example;

import org.apache.commons.cli.CommandLine;
import org.apache.commons.cli.DefaultParser;
import org.apache.commons.cli.Options;

// Greets whom -n names, with its dependency's parser.
public final class Hello {
    public static void main(String[] args) throws Exception {
        Options options = new Options();
        options.addOption("n", true, "whom to greet");
        CommandLine line = new DefaultParser().parse(options, args);
        System.out.println("hello, " + line.getOptionValue("n", "world"));
        for (String rest : line.getArgs()) System.out.println("argument: " + rest);
    }
}
