package eq3;

public final class OneService implements Service {
}
