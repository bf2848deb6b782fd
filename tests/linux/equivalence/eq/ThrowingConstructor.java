package eq;

// An instance main whose constructor throws: an uncaught exception.
public class ThrowingConstructor {
    ThrowingConstructor() {
        throw new IllegalStateException("thrown by the constructor");
    }

    void main() {
        System.out.println("not reached");
    }
}
