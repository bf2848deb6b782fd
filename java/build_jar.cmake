# Compiles the Java runtime side for Java 8 and packs it into a jar whose
# bytes depend on the sources and the JDK only: entries in sorted order, one
# fixed time stamp, no manifest. Then writes those bytes as a C++ source.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${JAVAC} --release 8 -Xlint:all -Werror -encoding UTF-8 -d ${WORK} ${SOURCES}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "javac failed on the Java runtime side")
endif()
file(GLOB_RECURSE classes RELATIVE ${WORK} ${WORK}/*.class)
list(SORT classes)
set(entries)
foreach(c ${classes})
  list(APPEND entries -C ${WORK} ${c})
endforeach()
file(REMOVE ${JAR_FILE})
execute_process(COMMAND ${JAR} --create --no-manifest --date=2000-01-01T00:00:00Z --file ${JAR_FILE} ${entries}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "jar failed on the Java runtime side (it needs a JDK 17 or later for --date)")
endif()

# A file's bytes as a C array body, and their number.
function(c_bytes file out_bytes out_size)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
  set(${out_bytes} "${bytes}" PARENT_SCOPE)
  set(${out_size} ${size} PARENT_SCOPE)
endfunction()

# The jar, and each class file on its own: packages carry the classes as
# files of a directory, which the VM reads without the JDK's zip machinery.
c_bytes(${JAR_FILE} jar_bytes jar_size)
set(arrays "")
set(table "")
set(index 0)
foreach(c ${classes})
  c_bytes(${WORK}/${c} class_bytes class_size)
  string(APPEND arrays "const unsigned char class_${index}[] = {\n  ${class_bytes}\n};\n")
  string(APPEND table "    {\"${c}\", class_${index}, ${class_size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${SOURCE_FILE}.tmp
  "// Generated from java/hull/boot by java/build_jar.cmake: the Java runtime side, as\n"
  "// hull-boot.jar and as its class files.\n"
  "#include \"boot_jar.h\"\n\n"
  "namespace hullpack {\n"
  "extern const unsigned char BOOT_JAR[] = {\n  ${jar_bytes}\n};\n"
  "extern const size_t BOOT_JAR_SIZE = ${jar_size};\n\n"
  "namespace {\n${arrays}}  // namespace\n\n"
  "extern const BootClass BOOT_CLASSES[] = {\n${table}};\n"
  "extern const size_t BOOT_CLASS_COUNT = ${index};\n"
  "}  // namespace hullpack\n")
file(RENAME ${SOURCE_FILE}.tmp ${SOURCE_FILE})
