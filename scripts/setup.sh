#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine. Skips the
# package manager when everything is already there.
set -euo pipefail
need=()
command -v i686-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-i686)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine wine32:i386 wine64)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
dpkg -s wine64 >/dev/null 2>&1 || need+=(wine64)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/zip.h ] || need+=(libzip-dev)
# hullpack names a package's cache entry with libcrypto's SHA-256.
[ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
# The Linux equivalence table runs Rhino and Groovy as Debian ships them.
[ -f /usr/share/java/js.jar ] || need+=(rhino)
[ -d /usr/share/groovy/lib ] || need+=(groovy)
# Applications as they ship, with their installation directories: Jython,
# Ant, jEdit, Maven, and JavaFX for the application that has no main.
[ -f /usr/share/java/jython.jar ] || need+=(jython)
[ -d /usr/share/ant/lib ] || need+=(ant)
[ -f /usr/share/jedit/jedit.jar ] || need+=(jedit)
[ -d /usr/share/maven/lib ] || need+=(maven)
[ -f /usr/share/openjfx/lib/javafx.base.jar ] || need+=(openjfx libopenjfx-java)
# The Maven plugin builds and is tested offline on Debian's Maven repository.
dpkg -s maven-debian-helper >/dev/null 2>&1 || need+=(maven-debian-helper)
dpkg -s libmaven-plugin-tools-java >/dev/null 2>&1 || need+=(libmaven-plugin-tools-java)
dpkg -s libmaven-install-plugin-java >/dev/null 2>&1 || need+=(libmaven-install-plugin-java)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v flock >/dev/null || need+=(util-linux)
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
# The fuzz targets: clang and its libFuzzer and sanitizer run time.
command -v clang++ >/dev/null || need+=(clang)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
# The packager's progress test slows its runs with strace.
command -v strace >/dev/null || need+=(strace)
[ -f /usr/lib/jvm/java-17-openjdk-amd64/include/jni.h ] || need+=(openjdk-17-jdk-headless)
# A Swing window's class under Xvfb, packaged and under java: AWT's X11
# toolkit, and xprop to read the class.
[ -f /usr/lib/jvm/java-17-openjdk-amd64/lib/libawt_xawt.so ] || need+=(openjdk-17-jre)
command -v xprop >/dev/null || need+=(x11-utils)
# Signing a package after packaging.
command -v osslsigncode >/dev/null || need+=(osslsigncode)
command -v openssl >/dev/null || need+=(openssl)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -q
  # Everything at once: a fresh machine needs all of it, and one list
  # keeps what CI installs the same as what a developer gets.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    g++ cmake ninja-build g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 googletest libgtest-dev \
    libbenchmark-dev libzip-dev pkg-config file util-linux ca-certificates xvfb xauth openjdk-17-jdk-headless \
    openjdk-17-jre x11-utils osslsigncode openssl clang libclang-rt-14-dev strace libssl-dev rhino groovy \
    jython ant jedit maven openjfx libopenjfx-java maven-debian-helper libmaven-plugin-tools-java \
    libmaven-install-plugin-java
fi
