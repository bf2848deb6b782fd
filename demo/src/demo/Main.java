package demo;

import demo.shapes.Named;
import demo.shapes.Shape;
import demo.shapes.Square;
import demo.shapes.Triangle;
import demo.spi.Greeter;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.ServiceLoader;

/**
 * The demo application packaged by the README's first command: its
 * arguments echoed, a packaged resource read as a stream, classes of an
 * inheritance chain and an interface, a service found through
 * ServiceLoader, and its exit code, the number of its arguments.
 */
public final class Main {
    private Main() {}

    /** Counts what it is given; a nested class, defined like any other. */
    static final class Tally {
        private double total;

        void add(Shape shape) {
            total += shape.area();
        }

        double total() {
            return total;
        }
    }

    public static void main(String[] args) throws IOException {
        System.out.println("Hello from the Hull demo, " + args.length + " argument(s)");
        for (int i = 0; i < args.length; i++) {
            System.out.println("  argument " + i + ": " + args[i]);
        }
        System.out.println("message: " + resource("/demo/message.txt"));

        List<Shape> shapes = new ArrayList<>();
        shapes.add(new Square(3));
        shapes.add(new Triangle(4, 5));
        Tally tally = new Tally();
        for (Shape shape : shapes) {
            tally.add(shape);
            String name = shape instanceof Named ? ((Named) shape).name() : "?";
            System.out.println("shape " + name + ": " + shape.sides() + " sides, area " + shape.area());
        }
        System.out.println("total area " + tally.total());

        for (Greeter greeter : ServiceLoader.load(Greeter.class)) {
            System.out.println("service " + greeter.getClass().getName() + ": " + greeter.greet("Hull"));
        }
        System.exit(args.length);
    }

    private static String resource(String name) throws IOException {
        InputStream in = Main.class.getResourceAsStream(name);
        if (in == null) {
            return "(missing " + name + ")";
        }
        try (BufferedReader reader = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8))) {
            return reader.readLine();
        }
    }
}
