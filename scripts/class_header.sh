# class_header NAME: writes the header of a class file for the class NAME
# (internal form, ASCII, pkg/Name) extending java/lang/Object, which is all
# hullpack reads of a class file; timing scripts fill the rest with random
# bytes. POSIX sh: octal escapes only.
class_header() {
  printf '\312\376\272\276\000\000\000\064\000\005\001'
  printf "\\$(printf %03o $((${#1} >> 8)))\\$(printf %03o $((${#1} & 255)))"
  printf '%s' "$1"
  printf '\007\000\001\001\000\020java/lang/Object\007\000\003\000\041\000\002\000\004\000\000'
}

# main_class_header NAME: the same for a main class, up to its method
# table: no fields and one method, public static void main(String[]),
# which hullpack looks for in the class that --main-class names and reads
# no further.
main_class_header() {
  printf '\312\376\272\276\000\000\000\064\000\007\001'
  printf "\\$(printf %03o $((${#1} >> 8)))\\$(printf %03o $((${#1} & 255)))"
  printf '%s' "$1"
  printf '\007\000\001\001\000\020java/lang/Object\007\000\003\001\000\004main\001\000\026([Ljava/lang/String;)V'
  printf '\000\041\000\002\000\004\000\000\000\000\000\001\000\011\000\005\000\006\000\000'
}
