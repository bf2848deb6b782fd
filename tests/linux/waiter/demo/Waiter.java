package demo;

import java.io.File;
import java.io.FileOutputStream;

// An application that stays in its main until a file appears, with a worker
// thread of its own that outlives main by a moment and then leaves a mark:
// a dump taken meanwhile shows both threads, and the end shows that the
// launcher waits for the worker as java does.
public final class Waiter {
    private Waiter() {}

    public static void main(String[] args) throws Exception {
        final File go = new File(args[0]);
        final File late = new File(args[1]);
        Thread worker = new Thread(new Runnable() {
            public void run() {
                try {
                    while (!go.exists()) Thread.sleep(20);
                    Thread.sleep(300);
                    new FileOutputStream(late).close();
                } catch (Exception e) {
                    throw new RuntimeException(e);
                }
            }
        }, "app-worker");
        worker.start();
        System.out.println("waiting for " + go);
        System.out.flush();
        while (!go.exists()) Thread.sleep(20);
    }
}
