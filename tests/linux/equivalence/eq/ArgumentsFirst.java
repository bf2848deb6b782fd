package eq;

// A main(String[]) wins over a main(), static or not.
public class ArgumentsFirst {
    static void main() {
        System.out.println("static main()");
    }

    void main(String[] args) {
        System.out.println("instance main(String[]) " + String.join(",", args));
    }
}
