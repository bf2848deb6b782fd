package eq;

// An instance main without arguments on a class that is not public, made
// with its constructor: java from 25 on.
final class InstanceNoArgs {
    private final String made = "made by its constructor";

    void main() {
        System.out.println("instance main() " + made + ", bottom frame "
                + Thread.currentThread().getStackTrace()[Thread.currentThread().getStackTrace().length - 1]);
    }
}
