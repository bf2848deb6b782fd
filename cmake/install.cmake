# The installation of the host tree: hullpack and hullctl in PREFIX/bin, the
# launchers (Linux, and the four Windows stubs and hullctl.exe of the cross
# trees) in PREFIX/lib/hull, where hullpack looks for its default stubs
# beside its own bin, and the man pages, made from the programs' own --help
# so that they cannot say otherwise. `cpack` (the target deb) makes the
# Debian package of the same tree.

# hullpack's version, spelled once in its source.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/pack/main.cpp hull_version_line REGEX "constexpr const char\\* VERSION = \"")
string(REGEX REPLACE ".*VERSION = \"([^\"]+)\".*" "\\1" HULL_VERSION "${hull_version_line}")

set(hull_man_dir ${CMAKE_BINARY_DIR}/man)
set(hull_man_script ${CMAKE_SOURCE_DIR}/cmake/man_page.sh)
add_custom_command(OUTPUT ${hull_man_dir}/hullpack.1 ${hull_man_dir}/hullctl.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${hull_man_dir}
  COMMAND sh ${hull_man_script} $<TARGET_FILE:hullpack> hullpack "package a Java application into one executable"
          ${HULL_VERSION} > ${hull_man_dir}/hullpack.1
  COMMAND sh ${hull_man_script} $<TARGET_FILE:hullctl> hullctl "talk to running Hull launchers"
          ${HULL_VERSION} > ${hull_man_dir}/hullctl.1
  DEPENDS hullpack hullctl ${hull_man_script}
  COMMENT "Making the man pages from hullpack --help and hullctl --help")
add_custom_target(man_pages ALL DEPENDS ${hull_man_dir}/hullpack.1 ${hull_man_dir}/hullctl.1)

# Literal bin and lib/hull, not GNUInstallDirs' multiarch library directory:
# hullpack finds its stubs in ../lib/hull beside itself.
install(TARGETS hullpack hullctl RUNTIME DESTINATION bin)
# Copied as built: a launcher is never stripped again (it is already).
install(PROGRAMS $<TARGET_FILE:hull> ${HULL_WIN32_DIR}/hull.exe ${HULL_WIN32_DIR}/hullc.exe ${HULL_WIN64_DIR}/hull64.exe
  ${HULL_WIN64_DIR}/hullc64.exe ${HULL_WIN32_DIR}/hullctl.exe DESTINATION lib/hull)
install(FILES ${hull_man_dir}/hullpack.1 ${hull_man_dir}/hullctl.1 DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/packaging.md ${CMAKE_SOURCE_DIR}/docs/running.md
  ${CMAKE_SOURCE_DIR}/docs/build-tools.md DESTINATION share/doc/hull)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hull)
set(CPACK_PACKAGE_VERSION ${HULL_VERSION})
set(CPACK_PACKAGE_CONTACT "Hull developers <hull@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ship a Java application as one executable")
set(CPACK_PACKAGE_DESCRIPTION "Hull packages a Java application, its jars, files and launch\n\
settings into a copy of a small native launcher: for Linux x86-64, hosting\n\
the machine's HotSpot, and for Windows (32- and 64-bit, GUI and console).\n\
hullpack makes the executables, hullctl talks to running ones.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME hull_${HULL_VERSION}_amd64.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# hullpack's libraries, as dpkg-shlibdeps finds them; a package runs on
# the machine's Java, and --jlink needs a JDK.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-jre-headless | java-runtime-headless")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "default-jdk-headless")
include(CPack)
add_custom_target(deb
  COMMAND cpack -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}/deb
  DEPENDS hullpack hullctl hull man_pages
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Making deb/hull_${HULL_VERSION}_amd64.deb")
