package eq3;

public interface Service {
}
