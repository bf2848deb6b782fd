// The names on the Java side of the launcher, in one table: every class,
// method and signature the launcher calls through the JNI. The Java runtime
// side that every package carries defines exactly these.
//
//   hull.boot.Loader     static ClassLoader loader(String executable)
//                        the loader that defines the packaged classes, with
//                        the executable as their code source;
//                        Class define(String name, byte[] bytes) on it
//   hull.boot.Resources  Resources(); Object put(String name, byte[] bytes)
//                        the packaged resources, by name
//   hull.boot.Main       static Object boot(Object[] launch)
//                        the entry: launch[0] flags, [1] executable path,
//                        [2] ResourceDir, [3] settings, [4] Z offsets,
//                        [5] the Resources object, [6...] the user's arguments;
//                        returns the main class, a numbered message, or null
//                        when the Java side has run the application itself;
//                        static int mainType()
//                        how main is called: bit 1 without arguments, bit 2
//                        on an instance made by its constructor ()V, bit 4
//                        through java's own JavaFX helper (below)
//   sun.launcher.LauncherHelper$FXHelper
//                        static void setFXLaunchParameters(String, int),
//                        then static void main(String...): how java starts
//                        a JavaFX application, told its class (mode 1, a
//                        class of the class path)
//   the main class       static void main(String[] args), as java calls it,
//                        or the form mainType() names
#pragma once

#include "base/stored.h"

namespace java_names {

// Kept texts: unscrambled once at start, in the order of KeptText.
STORED_TEXT(loader_class, "hull/boot/Loader");
STORED_TEXT(argument_class, "java/lang/Object");
STORED_TEXT(registry_class, "hull/boot/Resources");
STORED_TEXT(entry_method, "boot");
STORED_TEXT(loader_method, "loader");
STORED_TEXT(registry_constructor, "<init>");
STORED_TEXT(registry_method, "put");

// Stored texts, unscrambled on first use and kept for the run.
STORED_TEXT(loader_signature, "(Ljava/lang/String;)Ljava/lang/ClassLoader;");
STORED_TEXT(define_method, "define");
STORED_TEXT(define_signature, "(Ljava/lang/String;[B)Ljava/lang/Class;");
STORED_TEXT(registry_constructor_signature, "()V");
STORED_TEXT(registry_method_signature, "(Ljava/lang/String;[B)Ljava/lang/Object;");
STORED_TEXT(class_suffix, ".class");
STORED_TEXT(bootstrap_class, "hull/boot/Main");
STORED_TEXT(entry_signature, "([Ljava/lang/Object;)Ljava/lang/Object;");
// What the entry returns when the launcher is to call main, and main itself.
STORED_TEXT(class_class, "java/lang/Class");
STORED_TEXT(string_class, "java/lang/String");
STORED_TEXT(main_method, "main");
STORED_TEXT(main_signature, "([Ljava/lang/String;)V");
STORED_TEXT(main_type_method, "mainType");
STORED_TEXT(main_type_signature, "()I");
STORED_TEXT(no_arguments_signature, "()V");
STORED_TEXT(constructor_method, "<init>");
STORED_TEXT(fx_helper_class, "sun/launcher/LauncherHelper$FXHelper");
STORED_TEXT(fx_parameters_method, "setFXLaunchParameters");
STORED_TEXT(fx_parameters_signature, "(Ljava/lang/String;I)V");

}  // namespace java_names
