package demo.spi;

/** A service: its providers are listed in META-INF/services. */
public interface Greeter {
    String greet(String who);
}
