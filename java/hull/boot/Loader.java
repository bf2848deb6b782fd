package hull.boot;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.MalformedURLException;
import java.net.URL;
import java.security.CodeSource;
import java.security.SecureClassLoader;
import java.security.cert.Certificate;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;

/**
 * The class loader of the packaged classes. The launcher defines every
 * class into it from memory before the entry is called, so it holds no
 * class bytes of its own; its parent is the system class loader, which
 * holds this runtime side and the user's class path. Resources come from
 * the registry the entry hands it. Its classes have the executable as their
 * code source, as a jar's classes have the jar, so an application that
 * finds its own file through its classes finds the executable.
 */
public final class Loader extends SecureClassLoader {
    static {
        registerAsParallelCapable();
    }

    private static final Loader INSTANCE = new Loader(ClassLoader.getSystemClassLoader());

    private volatile Resources resources;
    private volatile CodeSource source;

    private Loader(ClassLoader parent) {
        super(parent);
    }

    /** The loader that defines every packaged class, from {@code executable}. */
    public static ClassLoader loader(String executable) {
        INSTANCE.source = codeSource(executable);
        return INSTANCE;
    }

    /** The loader, once the launcher has asked for it. */
    static Loader instance() {
        return INSTANCE;
    }

    /** Defines the packaged class {@code name} (slashes or dots) from its class file. */
    public Class<?> define(String name, byte[] bytes) {
        return defineClass(name.replace('/', '.'), bytes, 0, bytes.length, source);
    }

    private static CodeSource codeSource(String executable) {
        try {
            return new CodeSource(new File(executable).toURI().toURL(), (Certificate[]) null);
        } catch (MalformedURLException e) {
            // A file's URI always makes a URL.
            throw new IllegalStateException(e);
        }
    }

    /** Serves the resources of {@code registry} from now on. */
    static void serve(Resources registry) {
        INSTANCE.resources = registry;
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        throw new ClassNotFoundException(name);
    }

    @Override
    protected URL findResource(String name) {
        Resources r = resources;
        return r == null ? null : r.url(name);
    }

    @Override
    protected Enumeration<URL> findResources(String name) throws IOException {
        Resources r = resources;
        List<URL> urls = r == null ? Collections.<URL>emptyList() : r.urls(name);
        return Collections.enumeration(urls);
    }

    // The packaged bytes straight away when the parent has none, without a
    // round trip through a URL.
    @Override
    public InputStream getResourceAsStream(String name) {
        if (getParent().getResource(name) != null) return super.getResourceAsStream(name);
        Resources r = resources;
        return r == null ? null : r.stream(name);
    }

    @Override
    public String toString() {
        return "hull.boot.Loader";
    }
}
