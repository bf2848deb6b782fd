package demo.shapes;

/** A shape with straight sides: the middle of the chain. */
public abstract class Polygon extends Shape implements Named {
    private final int sides;

    protected Polygon(int sides) {
        this.sides = sides;
    }

    @Override
    public int sides() {
        return sides;
    }
}
