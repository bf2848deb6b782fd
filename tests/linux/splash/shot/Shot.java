import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.image.BufferedImage;

// Counts the screen's pixels of the splash image's colour, and of its
// variant's for a display scaled by 2: what shows of a splash screen,
// taken from the display while it is up.
public final class Shot {
    public static void main(String[] args) throws Exception {
        BufferedImage screen = new Robot().createScreenCapture(new Rectangle(Toolkit.getDefaultToolkit().getScreenSize()));
        int image = 0, variant = 0;
        for (int y = 0; y < screen.getHeight(); y++) {
            for (int x = 0; x < screen.getWidth(); x++) {
                int rgb = screen.getRGB(x, y) & 0xFFFFFF;
                if (rgb == 0xC81E1E) image++;
                if (rgb == 0x1E1EC8) variant++;
            }
        }
        System.out.println(image + " " + variant);
    }
}
