package mf;

import java.lang.instrument.ClassFileTransformer;
import java.lang.instrument.Instrumentation;
import java.security.ProtectionDomain;

// The jar's Launcher-Agent-Class: runs before main, and sees the main
// class load.
public class Agent {
    static volatile boolean sawMain;

    public static void agentmain(String args, Instrumentation inst) {
        System.out.println("agentmain [" + args + "] redefine " + inst.isRedefineClassesSupported());
        inst.addTransformer(new ClassFileTransformer() {
            @Override
            public byte[] transform(ClassLoader l, String name, Class<?> c, ProtectionDomain d, byte[] b) {
                if ("mf/AgentMain".equals(name)) sawMain = true;
                return null;
            }
        });
    }
}
