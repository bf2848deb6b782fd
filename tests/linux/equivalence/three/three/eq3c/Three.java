package eq3c;

public final class Three {
}
