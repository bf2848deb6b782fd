package eq;

// A main inherited from a superclass, run on an instance of this class.
public class Inherited extends InheritedBase {
}

class InheritedBase {
    protected void main(String[] args) {
        System.out.println("inherited main(String[]) on " + getClass().getName() + " with " + args.length + " arguments");
    }
}
