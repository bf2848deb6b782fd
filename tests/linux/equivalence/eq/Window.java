package eq;

import java.io.File;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

// A Swing window, titled by the first argument, that stays until the file
// named by the second exists (or half a minute has passed).
public final class Window {
    public static void main(String[] args) throws Exception {
        final String title = args[0];
        SwingUtilities.invokeAndWait(new Runnable() {
            public void run() {
                JFrame frame = new JFrame(title);
                frame.setSize(200, 100);
                frame.setVisible(true);
            }
        });
        File done = new File(args[1]);
        for (int i = 0; i < 300 && !done.exists(); i++) Thread.sleep(100);
        System.exit(0);
    }
}
