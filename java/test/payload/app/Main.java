package app;

// Started by the entry in the tests: says what it saw through the system
// properties, which the test reads back.
public class Main {
    public static void main(String[] args) {
        System.getProperties().put("test.args", args);
        System.getProperties().put("test.context", Thread.currentThread().getContextClassLoader());
        System.getProperties().put("test.defined", Main.class.getClassLoader());
        if (args.length > 0 && args[0].equals("throw")) throw new IllegalStateException("thrown by main");
        if (args.length > 0 && args[0].equals("error")) throw new AssertionError("an error of main");
    }
}
