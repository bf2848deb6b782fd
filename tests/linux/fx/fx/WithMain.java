package fx;

import javafx.application.Application;
import javafx.application.Platform;
import javafx.stage.Stage;

// A JavaFX application with a main of its own: java hands it to JavaFX's
// launcher all the same, which starts the toolkit before it calls main.
public class WithMain extends Application {
    public static void main(String[] args) {
        StackTraceElement[] frames = new Throwable().getStackTrace();
        StackTraceElement bottom = frames[frames.length - 1];
        System.out.println("main, bottom frame " + bottom.getClassName() + "." + bottom.getMethodName());
        Platform.runLater(() -> System.out.println("the toolkit runs before launch"));
        launch(args);
    }

    @Override
    public void start(Stage stage) {
        System.out.println("start with " + getParameters().getRaw());
        Platform.exit();
    }
}
