package eq;

// An instance main whose class cannot be made.
public class PrivateConstructor {
    private PrivateConstructor() {
    }

    void main() {
        System.out.println("not reached");
    }
}
