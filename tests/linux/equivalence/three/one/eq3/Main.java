package eq3;

import java.io.ByteArrayOutputStream;
import java.io.InputStream;
import java.net.URL;
import java.security.CodeSource;
import java.util.Collections;
import java.util.ServiceLoader;

// What an application of three jars sees of them: each copy of a resource
// every jar holds, the providers of a service two jars name, the class of
// a name two jars hold, each jar's manifest and code source. Only file
// names are printed: the jars lie elsewhere packaged and under java.
public final class Main {
    public static void main(String[] args) throws Exception {
        ClassLoader loader = Main.class.getClassLoader();
        for (URL u : Collections.list(loader.getResources("common.txt")))
            System.out.println("common.txt in " + jar(u.toString()) + ": " + read(u.openStream()));
        System.out.println("first common.txt: " + read(loader.getResourceAsStream("common.txt")));
        for (Service s : ServiceLoader.load(Service.class)) System.out.println("provider " + s.getClass().getName());
        System.out.println("shared: " + Shared.who());
        for (String name : new String[] {"eq3.Main", "eq3b.Two", "eq3c.Three"}) {
            Class<?> c = Class.forName(name);
            Package p = c.getPackage();
            CodeSource source = c.getProtectionDomain().getCodeSource();
            System.out.println(name + ": " + p.getImplementationTitle() + " " + p.getImplementationVersion() + " from "
                    + jar(source.getLocation().toString()));
        }
    }

    static String jar(String url) {
        String path = url.contains("!/") ? url.substring(0, url.indexOf("!/")) : url;
        return path.substring(path.lastIndexOf('/') + 1);
    }

    static String read(InputStream in) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] b = new byte[256];
        for (int n; (n = in.read(b)) > 0;) out.write(b, 0, n);
        in.close();
        return out.toString("UTF-8").trim();
    }
}
