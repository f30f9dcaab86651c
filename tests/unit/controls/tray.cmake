kevo_add_unit_test(kevo_tray_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/private_folder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray_action_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray_menu_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray_presence_test.cpp
  LIBS kevo_tray_core)

kevo_add_unit_test(kevo_tray_icon_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_icon_file_test.cpp
  LIBS kevo_tray)
