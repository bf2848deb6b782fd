// What Java runtime the application's classes need, and whether its main
// class can be started: both read from the class files themselves, so a
// package asks for the runtime it needs and a wrong --main-class is
// refused here rather than by the launcher at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jars.h"
#include "settings.h"

namespace hullpack {

// The Java feature release of a class file's major version: 52 is 8, 65 is 21.
int java_feature_of_major(int major);

// The highest class file version among the application's classes, and the
// first class (in class path order) of that version. Module descriptors,
// META-INF (a multi-release jar's versions/N/ among it) and the Java side,
// which is built for 8, do not count. `major` 0: no classes.
struct ClassesNeed {
  int major = 0;
  std::string class_name;  // dotted
};
ClassesNeed classes_need(const std::string& classes_dir, const std::vector<Jar>& jars);

// Sets java.min from the classes when the settings give none; warns when
// java.min lies below what a class needs or java.max does, and when a
// heap.mb percentage meets a java.min below 10, whose runtimes may ignore it.
void apply_classes_need(const ClassesNeed& need, std::vector<Setting>* settings, std::vector<std::string>* warnings);

// Refuses (EXIT_CLASSES) a main class (internal form, demo/Main) that has
// no main any Java's java starts, of its own nor from a superclass or an
// interface in the package: a public static void main(String[]), or, from
// Java 25 on, an instance or no-argument one (not private, void). A JavaFX
// application (a subclass of javafx.application.Application) needs none,
// and a superclass outside the package is the VM's to judge. A main that
// only 25 and later start is a warning while java.min admits older ones.
void check_main_method(const std::string& classes_dir, const std::vector<Jar>& jars, const std::string& main_class,
                       const std::vector<Setting>& settings, std::vector<std::string>* warnings);

// The mains a class file declares.
enum class DeclaredMain {
  none,
  classic,  // public static void main(String[])
  newer,    // a void main(String[]) or main(), not private, that java starts from 25 on
};
// The method table of a class file: the main it declares; `*super_name`
// gets its superclass and `*interfaces` its interfaces (internal form).
// Throws Failure(EXIT_CLASSES) naming `shown` for bytes that are no class.
DeclaredMain declares_main(const std::string& bytes, const std::string& shown, std::string* super_name,
                           std::vector<std::string>* interfaces);

}  // namespace hullpack
