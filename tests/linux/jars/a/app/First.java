package app;

public class First implements Runnable {
    public void run() { System.out.println("provider app.First"); }
}
