package app;

// The main class the entry names in the tests.
public class Main {
    public static void main(String[] args) {
    }
}
