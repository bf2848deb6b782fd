import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.image.BufferedImage;

// Counts the screen's pixels of the splash image's colour: what shows of a
// splash screen, taken from the display while it is up.
public final class Shot {
    public static void main(String[] args) throws Exception {
        BufferedImage screen = new Robot().createScreenCapture(new Rectangle(Toolkit.getDefaultToolkit().getScreenSize()));
        int n = 0;
        for (int y = 0; y < screen.getHeight(); y++) {
            for (int x = 0; x < screen.getWidth(); x++) {
                if ((screen.getRGB(x, y) & 0xFFFFFF) == 0xC81E1E) n++;
            }
        }
        System.out.println(n);
    }
}
