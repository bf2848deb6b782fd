package demo;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

// The application inside a jar of nested layout: found only by its
// launcher's own loader, with a resource beside it.
public final class App {
  public static void main(String[] args) throws Exception {
    System.out.println("loaded by " + App.class.getClassLoader().getClass().getName());
    try (BufferedReader in = new BufferedReader(new InputStreamReader(
        App.class.getClassLoader().getResourceAsStream("demo/greeting.txt"), StandardCharsets.UTF_8))) {
      System.out.println("greeting: " + in.readLine());
    }
    System.out.println("on the class path: " + (ClassLoader.getSystemClassLoader().getResource("demo/App.class") != null));
    for (String a : args) System.out.println("argument: " + a);
    if (args.length > 0 && args[0].equals("fail")) {
      System.err.println("demo.App: asked to fail");
      System.exit(4);
    }
  }
}
