package eq;

// main's arguments exactly: their count, then each one's UTF-16 units in hex.
public final class Units {
    public static void main(String[] args) {
        StringBuilder out = new StringBuilder("count: " + args.length + "\n");
        for (String a : args) {
            for (int i = 0; i < a.length(); ++i) out.append(String.format("%04x ", (int) a.charAt(i)));
            out.append("\n");
        }
        System.out.print(out);
    }
}
