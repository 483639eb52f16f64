# Checks of the plain Win32 code, run under Wine.
foreach(test job_object_test filtering_platform_test known_folders_test pinned_file_test)
  zm_win32_test(win32_${test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp ${CMAKE_CURRENT_LIST_DIR}/win32_check.h
                DEPS zm_win32_platform)
endforeach()
