package mf;

import java.io.File;

public class AgentMain {
    public static void main(String[] args) {
        System.out.println("main, the agent saw it load: " + Agent.sawMain);
        // The application's own entries, as java gives them.
        System.out.println("class path entries: " + System.getProperty("java.class.path").split(File.pathSeparator).length);
    }
}
