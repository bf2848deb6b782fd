package app;

// A main that java would not start: not static.
public class NoMain {
    public void main(String[] args) {
    }
}
