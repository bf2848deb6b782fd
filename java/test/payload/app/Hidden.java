package app;

// A main class that is not public, which java starts all the same.
class Hidden {
    public static void main(String[] args) {
        System.setProperty("test.hidden", "started");
    }
}
