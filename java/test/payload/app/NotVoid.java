package app;

// A main that java would not start: not void.
public class NotVoid {
    public static int main(String[] args) {
        return args.length;
    }
}
