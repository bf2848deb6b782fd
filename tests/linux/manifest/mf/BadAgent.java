package mf;

import java.lang.instrument.Instrumentation;

// An agent that throws: java ends the run before main.
public class BadAgent {
    public static void agentmain(String args, Instrumentation inst) {
        throw new IllegalStateException("the agent refuses");
    }
}
