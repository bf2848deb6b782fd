package lib;

public class Greeter {
    public String greet() { return "hello from the second jar"; }
}
