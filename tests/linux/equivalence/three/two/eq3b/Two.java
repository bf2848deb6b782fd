package eq3b;

public final class Two implements eq3.Service {
}
