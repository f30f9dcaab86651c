# The built-in page store: every file of the stub front-end directory is
# compressed with brotli at build time and compiled in behind a perfect-hash
# lookup (gperf). Asset resolution, the plain logic of the built-in scheme,
# lives in the same library and does not link GTK.

cmake_path(SET KEVO_FRONTEND_DIR NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../frontend")
set(KEVO_FRONTEND_DIR "${KEVO_FRONTEND_DIR}" CACHE INTERNAL "The stub front-end directory")

file(GLOB_RECURSE kevo_frontend_files RELATIVE "${KEVO_FRONTEND_DIR}" CONFIGURE_DEPENDS
  "${KEVO_FRONTEND_DIR}/*")
list(SORT kevo_frontend_files)
if(NOT kevo_frontend_files)
  message(FATAL_ERROR "The stub front-end directory ${KEVO_FRONTEND_DIR} holds no files")
endif()
set(kevo_frontend_paths "")
foreach(file IN LISTS kevo_frontend_files)
  list(APPEND kevo_frontend_paths "${KEVO_FRONTEND_DIR}/${file}")
endforeach()

add_executable(kevo_embed_assets "${CMAKE_CURRENT_LIST_DIR}/../../tools/embed_assets.cpp")
target_link_libraries(kevo_embed_assets PRIVATE PkgConfig::BROTLIENC kevo_warnings)

set(kevo_assets_gen "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${kevo_assets_gen}")
add_custom_command(
  OUTPUT "${kevo_assets_gen}/asset_data.cpp" "${kevo_assets_gen}/asset_keys.gperf"
  COMMAND kevo_embed_assets "${KEVO_FRONTEND_DIR}" "${kevo_assets_gen}/asset_data.cpp"
          "${kevo_assets_gen}/asset_keys.gperf" ${kevo_frontend_files}
  DEPENDS kevo_embed_assets ${kevo_frontend_paths}
  COMMENT "Compressing the built-in pages"
  VERBATIM)
add_custom_command(
  OUTPUT "${kevo_assets_gen}/asset_key_table.inc"
  COMMAND "${GPERF_EXECUTABLE}" "--output-file=${kevo_assets_gen}/asset_key_table.inc"
          "${kevo_assets_gen}/asset_keys.gperf"
  DEPENDS "${kevo_assets_gen}/asset_keys.gperf"
  COMMENT "Generating the built-in page lookup"
  VERBATIM)

add_library(kevo_embedded_assets STATIC
  "${CMAKE_CURRENT_LIST_DIR}/asset_store.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/asset_path.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/asset_mime.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/asset_resolver.cpp"
  "${kevo_assets_gen}/asset_data.cpp"
  "${kevo_assets_gen}/asset_key_table.inc")
target_include_directories(kevo_embedded_assets PRIVATE "${kevo_assets_gen}")
target_link_libraries(kevo_embedded_assets
  PUBLIC kevo_base
  PRIVATE PkgConfig::BROTLIDEC PkgConfig::GIO kevo_warnings)
kevo_public_headers(kevo_embedded_assets)
