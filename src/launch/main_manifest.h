// What the main jar's manifest asks of the VM, as java -jar reads it for
// the runtime that runs it; hullpack writes it into the settings.
#pragma once

#include <cstdint>

// The first runtime feature that knows each attribute: java reads
// Add-Opens, Add-Exports and Launcher-Agent-Class from 9 on, and
// Enable-Native-Access from 22 on.
constexpr int32_t FIRST_MODULE_ACCESS = 9;
constexpr int32_t FIRST_NATIVE_ACCESS = 22;

// The VM options for a runtime of `feature` (0 when unknown): the
// jvm.manifest.options unless the runtime is before Java 9 (whose VM
// knows no modules), and --enable-native-access with the value of
// jvm.manifest.native.access on Java 22 and later; NULL for none.
char16_t* manifest_vm_options(const char* settings8, int32_t feature);

// Starts the agent of jvm.manifest.agent, its %JARDIR% replaced by
// `jar_dir` (NULL: none), in the running VM; NULL when there is none or it
// ran, else the numbered message.
char16_t* start_manifest_agent(const char* settings8, const char16_t* jar_dir16);
