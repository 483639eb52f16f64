# The Win32 sources, shared by the Windows app build and the mingw-w64 sub-build.
set(ZM_WIN32_SOURCES)
foreach(file win32_filtering_platform.h win32_filtering_platform.cpp wfp_native.h wfp_native.cpp job_object.h
             job_object.cpp known_folders.h known_folders.cpp reparse_point.h reparse_point.cpp pinned_file.h
             pinned_file.cpp)
  list(APPEND ZM_WIN32_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${file})
endforeach()
