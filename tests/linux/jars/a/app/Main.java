package app;

import java.io.InputStream;
import java.net.URL;
import java.util.ServiceLoader;

// An application spread over two jars: a class of the other jar, a service
// with a provider in each, a resource of the other jar read by stream and
// by URL.
public class Main {
    public static void main(String[] args) throws Exception {
        System.out.println("greeting: " + new lib.Greeter().greet());
        for (Runnable r : ServiceLoader.load(Runnable.class)) r.run();
        InputStream in = Main.class.getResourceAsStream("/lib/data/msg.txt");
        byte[] buf = new byte[256];
        int n = in.read(buf);
        System.out.println("by stream: " + new String(buf, 0, n, "UTF-8").trim());
        URL url = Main.class.getResource("/lib/data/msg.txt");
        System.out.println("by URL: " + (url != null ? "found" : "missing"));
    }
}
