package fx;

import javafx.application.Application;
import javafx.application.Platform;
import javafx.stage.Stage;

// A JavaFX application without a main of its own: java starts it through
// JavaFX's launch.
public class Hello extends Application {
    @Override
    public void init() {
        System.out.println("init on " + Thread.currentThread().getName());
    }

    @Override
    public void start(Stage stage) {
        System.out.println("start on " + Thread.currentThread().getName() + " with " + getParameters().getRaw());
        Platform.exit();
    }

    @Override
    public void stop() {
        System.out.println("stop");
    }
}
