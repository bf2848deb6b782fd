package eq;

// A main that is not void.
public final class NotVoid {
    public static int main(String[] args) {
        System.out.println("int main ran");
        return 3;
    }
}
