package demo.shapes;

/** The root of the demo's inheritance chain. */
public abstract class Shape {
    public abstract int sides();

    public abstract double area();
}
