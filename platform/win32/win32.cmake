# The plain Win32 code in the mingw-w64 sub-build.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
zm_win32_library(zm_win32_platform SOURCES ${ZM_WIN32_SOURCES} DEPS shell32 ole32)
