package lib;

public class Second implements Runnable {
    public void run() { System.out.println("provider lib.Second"); }
}
