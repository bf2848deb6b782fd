// Stored texts of JVM hosting: VM creation, the payload classes and the
// entry call. The Java-side names live in java_names.h.
#pragma once

#include "base/stored.h"
#include "format/settings_keys.h"

namespace jvm_texts {

// The library marker, the bin directory and the dump export's name are the
// system's: platform_texts, through base/platform.h.

// The option table. The hook names are the Invocation API's own.
STORED_TEXT(class_path_format, "-Djava.class.path=%s");
STORED_TEXT(library_path_format, "-Djava.library.path=%s");
STORED_TEXT(hook_exit, "exit");
// Options that write files of the user's (logs, a flight recording), which
// the copy that assembles a start-up archive must leave alone.
STORED_TEXT(file_writing_options, "-Xlog -XX:LogFile= -XX:+LogVMOutput -XX:StartFlightRecording");
STORED_TEXT(hook_abort, "abort");
STORED_TEXT(hook_vfprintf, "vfprintf");
STORED_TEXT(heap_format, "-Xmx%sm");
STORED_TEXT(java_command_format, "-Dsun.java.command=%s");
STORED_TEXT(heap_share_format, "-XX:MaxRAMPercentage=%s");
// java's module options whose value may follow as the next word, which the
// VM takes only joined to the option by '=', each between blanks; -p is
// --module-path's short form.
STORED_TEXT(spaced_module_options,
            " --module-path -p --upgrade-module-path --add-modules --enable-native-access --limit-modules "
            "--add-exports --add-opens --add-reads --patch-module ");
STORED_TEXT(short_module_path, "-p");
STORED_TEXT(long_module_path, "--module-path");
STORED_TEXT(joined_option_format, "%s=%s");
// In the extra options, beside the executable and resource directory tokens.
STORED_TEXT(token_runtime_home, setting_tokens::runtime_home);

// java.instrument's entry for the agent of a main jar, as java calls it.
STORED_TEXT(instrumentation_class, "sun/instrument/InstrumentationImpl");
STORED_TEXT(load_agent_method, "loadAgent");
STORED_TEXT(load_agent_signature, "(Ljava/lang/String;)V");

// What java -jar calls for Add-Exports, Add-Opens and Enable-Native-Access:
// the boot layer's module of a name, its packages, and the JDK's own
// entries that open them to every unnamed module.
STORED_TEXT(layer_class, "java/lang/ModuleLayer");
STORED_TEXT(layer_boot, "boot");
STORED_TEXT(layer_boot_signature, "()Ljava/lang/ModuleLayer;");
STORED_TEXT(layer_find, "findModule");
STORED_TEXT(layer_find_signature, "(Ljava/lang/String;)Ljava/util/Optional;");
STORED_TEXT(optional_class, "java/util/Optional");
STORED_TEXT(optional_or_else, "orElse");
STORED_TEXT(optional_or_else_signature, "(Ljava/lang/Object;)Ljava/lang/Object;");
STORED_TEXT(module_class, "java/lang/Module");
STORED_TEXT(module_packages, "getPackages");
STORED_TEXT(module_packages_signature, "()Ljava/util/Set;");
STORED_TEXT(set_class, "java/util/Set");
STORED_TEXT(set_contains, "contains");
STORED_TEXT(set_contains_signature, "(Ljava/lang/Object;)Z");
STORED_TEXT(modules_class, "jdk/internal/module/Modules");
STORED_TEXT(modules_add_exports, "addExportsToAllUnnamed");
STORED_TEXT(modules_add_opens, "addOpensToAllUnnamed");
STORED_TEXT(modules_add_signature, "(Ljava/lang/Module;Ljava/lang/String;)V");
STORED_TEXT(modules_native_access, "addEnableNativeAccessToAllUnnamed");
STORED_TEXT(modules_native_access_signature, "()V");

// The library's creation export, the same on every system.
STORED_TEXT(create_export, "JNI_CreateJavaVM");
// The export that answers the VM's default stack for a Java thread.
STORED_TEXT(defaults_export, "JNI_GetDefaultJavaVMInitArgs");
// The options that size the main thread's stack: bytes with a suffix k, m,
// g or t, and the VM's flag, in KiB.
STORED_TEXT(stack_option, "-Xss");
STORED_TEXT(stack_flag, "-XX:ThreadStackSize=");

// Messages ("%s" UTF-16, "%d" a number). Class 3: the runtime found cannot
// be used; class 4: it could not start; class 5: the application's own
// error; class 9: a badly assembled package.
// 30, a library outside a runtime's directory, is the system's: platform_texts.
STORED_TEXT(missing_export, "31 The Java runtime library %s could not be loaded, or it is not a Java VM.");
// A class whose superclass or interface is missing (the VM's error above):
// no newer runtime helps; JavaFX's classes come from modules the options
// name. "%s": the class.
STORED_TEXT(class_without_supertype,
            "52 The application's class %s cannot be defined: a class it extends or implements is missing "
            "(above). A JavaFX application needs JavaFX's modules, given in jvm.options "
            "(--module-path DIR --add-modules javafx.controls).");
STORED_TEXT(missing_class_error, "java/lang/NoClassDefFoundError");
STORED_TEXT(class_refused,
            "32 The Java runtime %s cannot load the application's class %s; the application may need a "
            "newer Java runtime.");
// A class for a newer Java: the class, the Java feature and class file
// version it needs, the runtime's library and its own version.
STORED_TEXT(class_too_new,
            "32 The application's class %s needs Java %d or later (class file version %d); the Java runtime "
            "%s is Java %s.");
STORED_TEXT(version_error_class, "java/lang/UnsupportedClassVersionError");
STORED_TEXT(system_class, "java/lang/System");
STORED_TEXT(property_method, "getProperty");
STORED_TEXT(property_signature, "(Ljava/lang/String;)Ljava/lang/String;");
STORED_TEXT(version_property, "java.version");
STORED_TEXT(entry_missing, "33 The Java runtime %s cannot find the application's start class or its entry method.");
STORED_TEXT(creation_failed, "40 The Java VM could not be created (error %d) with %s.");
// A 32-bit VM asked for more heap than its address space holds: "%d" the
// error, "%s" the library, the heap asked for, "%d" the most it can have.
STORED_TEXT(creation_failed_heap,
            "40 The Java VM could not be created (error %d) with %s. It was asked for a heap of %s MiB, and a "
            "32-bit Java VM can have at most about %d MiB: give --hull-heap= (or the heap.mb setting) less.");
STORED_TEXT(uncaught_exception, "50 The application ended with an uncaught Java exception (Java runtime %s).");
STORED_TEXT(agent_failed,
            "54 The application's Java agent (the Launcher-Agent-Class of its jar) could not be started: error "
            "loading java agent in %s.");
STORED_TEXT(agent_failed_java, "error loading java agent in %s\n");
STORED_TEXT(no_loader, "97 The package is badly assembled: its Java class loader cannot be found.");
STORED_TEXT(too_many_options,
            "98 The package is badly assembled: its settings give %d JVM options, and at most 94 are "
            "accepted.");

// Trace formats ("%s" UTF-16, "%S" 8-bit).
STORED_TEXT(trace_jvm_path, "jvm=%s");
STORED_TEXT(trace_runtime_home, "java home=%s");
STORED_TEXT(trace_class_path_option, "vm class path=%s");
STORED_TEXT(trace_library_path_option, "vm library path=%s");
STORED_TEXT(trace_heap, "vm heap mb=%s");
STORED_TEXT(trace_extra, "vm options=%s");
STORED_TEXT(trace_extra_option, "vm option[%d]=%S");
STORED_TEXT(trace_launcher_option, "launcher option=%S");
STORED_TEXT(trace_file_option, "vm file option[%d]=%S");
STORED_TEXT(trace_java_command, "vm command=%S");
STORED_TEXT(trace_vm_created, "java vm created");
STORED_TEXT(trace_main_stack, "main thread stack KiB=%d");
STORED_TEXT(trace_module_access, "manifest: %s %s/%s");
STORED_TEXT(trace_native_access, "manifest: native access for the class path");
STORED_TEXT(trace_agent, "starting the agent of %s");
STORED_TEXT(trace_no_instrument, "no java.instrument: no agent");
STORED_TEXT(trace_resource, "resource %s len=%d");
STORED_TEXT(trace_entry_call, "calling the entry");
STORED_TEXT(trace_entry_returned, "the entry returned");
STORED_TEXT(trace_main_call, "calling main");
STORED_TEXT(trace_main_returned, "main returned");
STORED_TEXT(trace_destroying, "destroying the Java VM");
STORED_TEXT(trace_destroyed, "Java VM destroyed");

}  // namespace jvm_texts
