package eq;

// A main that is not static.
public final class NotStatic {
    public void main(String[] args) {
        System.out.println("instance main ran");
    }
}
