// Stored texts of JVM hosting: VM creation, the payload classes and the
// entry call. The Java-side names live in java_names.h.
#pragma once

#include "base/stored.h"

namespace jvm_texts {

// The library marker, the bin directory and the dump export's name are the
// system's: platform_texts, through base/platform.h.

// The option table. The hook names are the Invocation API's own.
STORED_TEXT(class_path_format, "-Djava.class.path=%s");
STORED_TEXT(library_path_format, "-Djava.library.path=%s");
STORED_TEXT(hook_exit, "exit");
STORED_TEXT(hook_abort, "abort");
STORED_TEXT(hook_vfprintf, "vfprintf");
STORED_TEXT(heap_format, "-Xmx%sm");
STORED_TEXT(java_command_format, "-Dsun.java.command=%s");
STORED_TEXT(heap_share_format, "-XX:MaxRAMPercentage=%s");
// In the extra options, beside the executable and resource directory tokens.
STORED_TEXT(token_runtime_home, "%JAVAHOME%");

// The library's creation export, the same on every system.
STORED_TEXT(create_export, "JNI_CreateJavaVM");

// Messages ("%s" UTF-16, "%d" a number). Class 3: the runtime found cannot
// be used; class 4: it could not start; class 5: the application's own
// error; class 9: a badly assembled package.
// 30, a library outside a runtime's directory, is the system's: platform_texts.
STORED_TEXT(missing_export, "31 The Java runtime library %s could not be loaded, or it is not a Java VM.");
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
STORED_TEXT(uncaught_exception, "50 The application ended with an uncaught Java exception (Java runtime %s).");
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
STORED_TEXT(trace_resource, "resource %s len=%d");
STORED_TEXT(trace_entry_call, "calling the entry");
STORED_TEXT(trace_entry_returned, "the entry returned");
STORED_TEXT(trace_main_call, "calling main");
STORED_TEXT(trace_main_returned, "main returned");
STORED_TEXT(trace_destroying, "destroying the Java VM");
STORED_TEXT(trace_destroyed, "Java VM destroyed");

}  // namespace jvm_texts
