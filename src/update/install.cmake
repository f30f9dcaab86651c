# Release verification (minisign over libsodium) and replacement of the
# application image. Plain logic: no GTK, tested without a display.
add_library(kevo_update_install STATIC
  ${CMAKE_CURRENT_LIST_DIR}/archive_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_swap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/os_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/working_dir.cpp)
target_link_libraries(kevo_update_install
  PUBLIC kevo_base
  PRIVATE PkgConfig::SODIUM PkgConfig::ARCHIVE PkgConfig::GLIB kevo_system kevo_warnings)
