package app;

// A service provider found through a packaged META-INF/services file.
public class Provider implements Runnable {
    @Override
    public void run() {
        System.setProperty("test.provider", "ran");
    }
}
