# kevo_update_check: version order, manifest reading, release selection, and
# the HTTP client that fetches manifests and releases. Plain logic over
# libcurl and nlohmann::json; no GTK.
add_library(kevo_update_check STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cancellation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certificate_environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/endpoint_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rfc3339.cpp
  ${CMAKE_CURRENT_LIST_DIR}/semver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signed_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url.cpp
)
target_link_libraries(kevo_update_check
  PUBLIC kevo_base nlohmann_json::nlohmann_json
  PRIVATE CURL::libcurl PkgConfig::GLIB kevo_host_core kevo_warnings)
