# Built-in page store and asset resolution: plain logic, no display needed.
kevo_add_unit_test(embedded_assets_test
  SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/asset_store_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/asset_request_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/asset_path_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/asset_mime_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/request_origin_test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/builtin_pages_test.cpp"
  LIBS kevo_embedded_assets PkgConfig::GLIB)
# The store's contents are checked against the files it was built from.
target_compile_definitions(embedded_assets_test PRIVATE
  KEVO_FRONTEND_DIR="${KEVO_FRONTEND_DIR}"
  KEVO_ICONS_DIR="${KEVO_FRONTEND_DIR}/../icons")
