package sp;

import java.awt.SplashScreen;
import java.net.URL;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

// What an application sees of its splash screen: whether there is one, its
// image's URL and size, whether the image reads from that URL; then, once
// its first window is shown, whether the splash is gone. The first
// argument, when given, names a file whose appearance lets it go on.
public final class Main {
    public static void main(String[] args) throws Exception {
        SplashScreen splash = SplashScreen.getSplashScreen();
        System.out.println("splash: " + (splash != null));
        if (splash != null) {
            URL url = splash.getImageURL();
            System.out.println("url: " + url);
            System.out.println("size: " + splash.getSize().width + "x" + splash.getSize().height);
            byte[] head = new byte[4];
            try (java.io.InputStream in = url.openStream()) {
                System.out.println("reads: " + (in.read(head) == 4 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G'));
            }
        }
        if (args.length > 0) {
            for (int i = 0; i < 600 && !new java.io.File(args[0]).exists(); i++) Thread.sleep(100);
        }
        SwingUtilities.invokeAndWait(() -> {
            JFrame frame = new JFrame("hull-splash-window");
            frame.setSize(120, 80);
            frame.setVisible(true);
        });
        System.out.println("after the window: " + (SplashScreen.getSplashScreen() != null));
        System.exit(0);
    }
}
