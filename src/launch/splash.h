// The splash screen a package names, shown before the VM is created, as
// java shows a jar's SplashScreen-Image or its -splash: image: through the
// runtime's own splash library, which AWT's java.awt.SplashScreen then
// finds in the process and the first window closes.
#pragma once

// Shows the image the settings name (written into `resource_dir16` with
// the package's files) with the splash library of the runtime whose JVM
// library is `jvm_path16`, naming it by its jar in `jar_dir16` when the
// settings say it came from one. Nothing happens, and nothing is said,
// when the package names no splash, the runtime has no splash library, or
// the library cannot show it (no display): java goes on alike.
void show_splash(const char* settings8, const char16_t* jvm_path16, const char16_t* resource_dir16,
                 const char16_t* jar_dir16);
