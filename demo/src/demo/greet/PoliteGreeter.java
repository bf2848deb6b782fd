package demo.greet;

import demo.spi.Greeter;

public final class PoliteGreeter implements Greeter {
    @Override
    public String greet(String who) {
        return "Good day, " + who + ".";
    }
}
