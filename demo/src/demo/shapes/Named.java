package demo.shapes;

/** What a shape calls itself. */
public interface Named {
    String name();
}
