// What java -jar does in the running VM for the main jar's Add-Exports,
// Add-Opens and Enable-Native-Access: the JDK's own calls, made through the
// JNI, which no module boundary binds. Made after the VM starts, as java
// makes them, they leave the runtime's archived module graph in use, which
// the equivalent VM options would turn off.
#pragma once

// Exports (or, with `open`, opens) each "module/package" of the blank-
// separated `pairs16` to every unnamed module, when the boot layer has the
// module and the module the package; any other pair is passed over, as
// java passes over it, without a word. Nothing before Java 9.
void add_module_access(const char16_t* pairs16, bool open);

// Native access for every unnamed module, on a runtime that has the JDK's
// entry for it (Java 22 and later).
void enable_native_access();
