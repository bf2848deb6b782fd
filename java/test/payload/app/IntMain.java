package app;

// A main that java would not start: it returns a value. Called all the
// same, it would end the run with its exit code lost.
public class IntMain {
    public static int main(String[] args) {
        return 7;
    }
}
