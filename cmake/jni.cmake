# The JNI header comes from the build machine's JDK (Debian's
# openjdk-17-jdk-headless). Its machine header serves the host build; the
# 32-bit Windows build takes the one in src/jvm/win32 instead.
find_path(HULL_JNI_INCLUDE_DIR jni.h
  HINTS ENV JAVA_HOME
  PATHS /usr/lib/jvm/java-17-openjdk-amd64 /usr/lib/jvm/default-java
  PATH_SUFFIXES include
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT HULL_JNI_INCLUDE_DIR)
  message(FATAL_ERROR "jni.h not found: install openjdk-17-jdk-headless "
    "(scripts/setup.sh does) or set JAVA_HOME to a JDK")
endif()
if(WIN32)
  set(HULL_JNI_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/src/jvm/win32 ${HULL_JNI_INCLUDE_DIR})
else()
  set(HULL_JNI_INCLUDE_DIRS ${HULL_JNI_INCLUDE_DIR} ${HULL_JNI_INCLUDE_DIR}/linux)
endif()
