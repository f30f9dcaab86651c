kevo_add_unit_test(player_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_state_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/player_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/change_coalescer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/art_source_test.cpp
  LIBS kevo_player_core)
# The art cache and its downloads against a real HTTPS host on 127.0.0.1.
kevo_add_unit_test(player_art_cache_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/art_cache_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/art_download_test.cpp
  LIBS kevo_player kevo_test_https_host)
