# The image checks (packaging/tests/run.sh, one CTest entry): the end-to-end
# shell and a variant one version newer, packed into images by the script,
# and the program that runs those images in a desktop session. Included from
# tests/, after the end-to-end tests, whose settings the newer variant takes.
if(NOT TARGET kevo-desktop-e2e OR NOT TARGET kevo_e2e_dialog_reader OR
   NOT TARGET kevo_e2e_tray_watcher)
  message(FATAL_ERROR "the image checks need the end-to-end shell, dialog reader and tray watcher")
endif()

# The e2e shell's ports and identifier, as its harness was given them.
get_target_property(e2e_definitions kevo_e2e_harness INTERFACE_COMPILE_DEFINITIONS)
foreach(name KEVO_E2E_FRONTEND_PORT KEVO_E2E_UPDATE_PORT KEVO_E2E_IDENTIFIER)
  list(FILTER e2e_definitions EXCLUDE REGEX "^$")
  set(found "")
  foreach(definition IN LISTS e2e_definitions)
    if(definition MATCHES "^${name}=\"?([^\"]*)\"?$")
      set(found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "the end-to-end harness does not define ${name}")
  endif()
  set(image_${name} "${found}")
endforeach()
execute_process(COMMAND base64 -w0 ${CMAKE_BINARY_DIR}/e2e-keys/release.pub
  OUTPUT_VARIABLE image_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE)

set(KEVO_IMAGE_NEXT_VERSION 1.56.0)
kevo_add_shell(kevo-desktop-e2e-next
  SHELL_URL "http://127.0.0.1:${image_KEVO_E2E_FRONTEND_PORT}"
  IDENTIFIER "${image_KEVO_E2E_IDENTIFIER}"
  ENDPOINT "https://127.0.0.1:${image_KEVO_E2E_UPDATE_PORT}/kevo-stream/downloads/desktop/windows/latest.json"
  PUBKEY "${image_pubkey}"
  VERSION "${KEVO_IMAGE_NEXT_VERSION}")

add_executable(kevo-image-test ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_process.cpp)
target_link_libraries(kevo-image-test PRIVATE kevo_e2e_harness kevo_e2e_dialog_reader
  kevo_e2e_tray_watcher kevo_test_https GTest::gtest_main kevo_warnings)
target_compile_definitions(kevo-image-test PRIVATE
  KEVO_IMAGE_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/fixture"
  KEVO_IMAGE_SIGN_RELEASE="${PROJECT_SOURCE_DIR}/packaging/sign-release.sh"
  KEVO_IMAGE_VERSION="${KEVO_VERSION}"
  KEVO_IMAGE_NEXT_VERSION="${KEVO_IMAGE_NEXT_VERSION}")
