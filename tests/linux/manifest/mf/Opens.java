package mf;

import java.lang.reflect.Field;
import java.util.ArrayList;

// Reads private fields of java.lang and java.util, which only a package
// opened to the class path allows.
public class Opens {
    public static void main(String[] args) throws Exception {
        Field value = String.class.getDeclaredField("value");
        value.setAccessible(true);
        System.out.println("java.lang opened: " + (value.get("ab") != null));
        Field size = ArrayList.class.getDeclaredField("size");
        size.setAccessible(true);
        System.out.println("java.util opened: " + size.get(new ArrayList<String>()));
    }
}
