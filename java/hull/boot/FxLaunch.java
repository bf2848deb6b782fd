package hull.boot;

import java.lang.reflect.Method;

/**
 * The main of a JavaFX application without one of its own: JavaFX's
 * {@code Application.launch} of the class, as {@code java} starts such a
 * class. Reached by reflection, as the Java side is built without JavaFX; an
 * exception comes out wrapped, as it does from {@code java}'s own helper.
 */
public final class FxLaunch {
    /** The application's class, set by {@link Main#boot}. */
    static Class<?> application;

    private FxLaunch() {
    }

    public static void main(String[] args) throws Exception {
        Class<?> fx = Class.forName(Main.FX_APPLICATION, false, application.getClassLoader());
        Method launch = fx.getMethod("launch", Class.class, String[].class);
        launch.invoke(null, application, args);
    }
}
