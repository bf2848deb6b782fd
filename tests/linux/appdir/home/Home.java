package home;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

// An application that finds its home from its jar's place, as installed
// applications do: the files beside the jar, read by their names there.
public class Home {
  public static void main(String[] args) throws Exception {
    Path jar = Paths.get(Home.class.getProtectionDomain().getCodeSource().getLocation().toURI());
    Path home = jar.getParent();
    for (String name : args) {
      Path p = home.resolve(name);
      String kind = Files.isSymbolicLink(p) ? "link" : Files.isDirectory(p) ? "directory" : "file";
      String text = Files.isDirectory(p) ? String.join(",", new File(p.toString()).list()) : new String(Files.readAllBytes(p), "UTF-8").trim();
      System.out.println(name + " (" + kind + "): " + text);
    }
    System.out.println("library path has the home: " + System.getProperty("java.library.path").contains(home.toString()));
    System.out.println("home.dir is the home: " + home.toString().equals(System.getProperty("home.dir")));
  }
}
