# Writes the SDK's CMake package, KeyloomConfig.cmake and its version file,
# into OUT:  cmake -DOUT=DIR -DVERSION=2.01 -DWIDTHS="32;64" -P cmake-package.cmake
include(CMakePackageConfigHelpers)
set(KEYLOOM_WIDTHS "${WIDTHS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/KeyloomConfig.cmake.in ${OUT}/KeyloomConfig.cmake @ONLY)
# One package serves programs of both widths.
write_basic_package_version_file(${OUT}/KeyloomConfigVersion.cmake
  VERSION ${VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
