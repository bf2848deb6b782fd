package hull.boot;

import java.io.ByteArrayInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.net.InetAddress;
import java.net.MalformedURLException;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The packaged resources, by name, as the launcher hands them over: one
 * {@link #put} per record, in package order. A name may come more than
 * once; every copy is kept, and the first is the one a lookup finds, as on
 * a class path.
 *
 * <p>Each copy has a URL of the {@code hull:} protocol that opens its bytes:
 * {@code hull:/NAME} for the first copy, {@code hull://N/NAME} for copy N
 * (counted from 0). The handler travels inside every URL made here, so no
 * process-wide URL handler factory is claimed; a URL parsed again from its
 * text alone, without a context URL, does not know the protocol.
 */
public final class Resources {
    private final Map<String, List<byte[]>> byName = new HashMap<String, List<byte[]>>();
    // Made with the first URL: most runs ask for none, and the VM then
    // never loads the handler's classes.
    private Handler handler;

    public Resources() {
    }

    /** Adds a copy of {@code name}; returns the bytes of the copy before it, or null. */
    public synchronized Object put(String name, byte[] bytes) {
        if (name == null || bytes == null) throw new NullPointerException();
        List<byte[]> copies = byName.get(name);
        if (copies == null) {
            copies = new ArrayList<byte[]>(1);
            byName.put(name, copies);
        }
        byte[] before = copies.isEmpty() ? null : copies.get(copies.size() - 1);
        copies.add(bytes);
        return before;
    }

    /** The bytes of the first copy of {@code name}, or null. The array is shared: do not change it. */
    public synchronized byte[] get(String name) {
        List<byte[]> copies = byName.get(name);
        return copies == null ? null : copies.get(0);
    }

    /** The first copy's bytes as a stream, or null. */
    public InputStream stream(String name) {
        byte[] bytes = get(name);
        return bytes == null ? null : new ByteArrayInputStream(bytes);
    }

    /** The first copy's URL, or null. */
    public URL url(String name) {
        return copies(name) == 0 ? null : urlOf(name, 0);
    }

    /** One URL per copy of {@code name}, in package order. */
    public List<URL> urls(String name) {
        int n = copies(name);
        List<URL> urls = new ArrayList<URL>(n);
        for (int i = 0; i < n; i++) urls.add(urlOf(name, i));
        return Collections.unmodifiableList(urls);
    }

    private synchronized int copies(String name) {
        List<byte[]> copies = byName.get(name);
        return copies == null ? 0 : copies.size();
    }

    private synchronized byte[] copy(String name, int index) {
        List<byte[]> copies = byName.get(name);
        return copies == null || index < 0 || index >= copies.size() ? null : copies.get(index);
    }

    private URL urlOf(String name, int index) {
        Handler h;
        synchronized (this) {
            if (handler == null) handler = new Handler();
            h = handler;
        }
        return h.url(name, index);
    }

    private final class Handler extends URLStreamHandler {
        URL url(String name, int index) {
            try {
                return new URL("hull", index == 0 ? "" : Integer.toString(index), -1, "/" + name, this);
            } catch (MalformedURLException e) {
                throw new IllegalStateException(e);
            }
        }

        @Override
        protected URLConnection openConnection(URL url) throws IOException {
            String path = url.getPath();
            String host = url.getHost();
            int index;
            try {
                index = host == null || host.isEmpty() ? 0 : Integer.parseInt(host);
            } catch (NumberFormatException e) {
                index = -1;
            }
            byte[] bytes = path.startsWith("/") ? copy(path.substring(1), index) : null;
            if (bytes == null) throw new FileNotFoundException(url.toString());
            return new Connection(url, bytes);
        }

        // The copy number sits where a host would: never ask a name service.
        @Override
        protected synchronized InetAddress getHostAddress(URL url) {
            return null;
        }

        @Override
        protected boolean hostsEqual(URL a, URL b) {
            return String.valueOf(a.getHost()).equals(String.valueOf(b.getHost()));
        }
    }

    private static final class Connection extends URLConnection {
        private final byte[] bytes;

        Connection(URL url, byte[] bytes) {
            super(url);
            this.bytes = bytes;
        }

        @Override
        public void connect() {
            connected = true;
        }

        @Override
        public InputStream getInputStream() {
            connected = true;
            return new ByteArrayInputStream(bytes);
        }

        @Override
        public long getContentLengthLong() {
            return bytes.length;
        }

        @Override
        public int getContentLength() {
            return bytes.length;
        }

        @Override
        public String getContentType() {
            String type = guessContentTypeFromName(url.getPath());
            return type == null ? "application/octet-stream" : type;
        }
    }
}
