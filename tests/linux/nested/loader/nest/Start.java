package nest;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.Method;
import java.net.MalformedURLException;
import java.net.URL;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.zip.ZipEntry;

// The launcher of a jar of nested layout, as a Spring Boot jar or an
// executable war has one: the application's classes lie below the
// directory the manifest's Nested-Classes names, where no class path
// reaches, and a loader of its own defines them from its own jar.
public final class Start {
  static final class NestedLoader extends ClassLoader {
    private final JarFile jar;
    private final String location;
    private final String prefix;

    NestedLoader(JarFile jar, String location, String prefix, ClassLoader parent) {
      super(parent);
      this.jar = jar;
      this.location = location;
      this.prefix = prefix;
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
      ZipEntry e = jar.getEntry(prefix + name.replace('.', '/') + ".class");
      if (e == null) throw new ClassNotFoundException(name);
      try (InputStream in = jar.getInputStream(e)) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        byte[] buf = new byte[8192];
        for (int n; (n = in.read(buf)) > 0;) bytes.write(buf, 0, n);
        return defineClass(name, bytes.toByteArray(), 0, bytes.size());
      } catch (IOException x) {
        throw new ClassNotFoundException(name, x);
      }
    }

    @Override
    protected URL findResource(String name) {
      if (jar.getEntry(prefix + name) == null) return null;
      try {
        return new URL("jar:" + location + "!/" + prefix + name);
      } catch (MalformedURLException x) {
        return null;
      }
    }
  }

  public static void main(String[] args) throws Exception {
    URL self = Start.class.getProtectionDomain().getCodeSource().getLocation();
    JarFile jar = new JarFile(new java.io.File(self.toURI()));
    Attributes main = jar.getManifest().getMainAttributes();
    String prefix = main.getValue("Nested-Classes");
    ClassLoader loader = new NestedLoader(jar, self.toString(), prefix, Start.class.getClassLoader());
    Thread.currentThread().setContextClassLoader(loader);
    Class<?> app = Class.forName(main.getValue("Start-Class"), true, loader);
    Method entry = app.getMethod("main", String[].class);
    entry.invoke(null, (Object) args);
  }
}
