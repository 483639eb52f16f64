# Windows checks: the Win32 code (the host program, its plug-ins, and the
# plain Win32 parts of platform/) is cross-built with mingw-w64 and run under
# Wine with Xvfb as its display, as part of ctest.
#
# How it works
# - When ZM_WINDOWS_CHECKS is ON and x86_64-w64-mingw32-g++-posix, wine and
#   xvfb-run are found, the sub-project cmake/win32 is configured and built as
#   the external project `zm_win32` (binary dir <build>/win32) with
#   cmake/mingw-w64.toolchain.cmake, from the same sources.
# - The sub-project includes every `win32.cmake` file found in runner/,
#   platform/*, platform/*/*, tests/*, tests/*/* and tests/*/*/*. Such a file
#   names its sources by ${CMAKE_CURRENT_LIST_DIR}/... and calls:
#     zm_win32_library(<name> SOURCES ... [DEPS ...])        static library
#     zm_win32_executable(<name> [GUI] [OUTPUT_DIRECTORY d] SOURCES ... [DEPS ...])
#     zm_win32_module(<name> [OUTPUT_DIRECTORY d] [OUTPUT_NAME n] SOURCES ... [DEPS ...])  DLL
#     zm_win32_test(<name> SOURCES ... [DEPS ...] [ARGS ...])
#         a console program run under Wine; it passes by exiting with 0
#     zm_wine_test(<name> COMMAND <program> <arg>... [ENVIRONMENT VAR=value...] [TIMEOUT s])
#         any command (a check script, say) run in the Wine prefix;
#         $<TARGET_FILE:...> works in it
#   and may use ${ZM_WINE_RUN} (cmake/wine/run.sh: runs one Windows program
#   under Wine with a fresh Xvfb display and returns its exit code),
#   ${ZM_WIN32_STAGE} (a folder for programs that tests run), ${ZM_SOURCE_DIR}
#   and ${ZM_PRODUCT_VERSION}. Win32 libraries link with the plain Windows
#   library names (user32, advapi32, ...).
# - Its tests reach this build's ctest through TEST_INCLUDE_FILES. They share
#   one Wine prefix per ctest run (<build>/wine/prefix), made afresh by the
#   fixture test zm_wine_prefix (Wine's slow first start happens there, once)
#   and removed by zm_wine_prefix_end; they hold the zm_wine and zm_display
#   locks, so they run one at a time.
# - The sub-project is built without the sanitizers of the dev build: its
#   programs run under Wine, which has none.

if(NOT ZM_WINDOWS_CHECKS)
  return()
endif()

find_program(ZM_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(ZM_WINE wine)
find_program(ZM_WINESERVER wineserver)
find_program(ZM_XVFB_RUN xvfb-run)
if(NOT ZM_MINGW_CXX OR NOT ZM_WINE OR NOT ZM_WINESERVER OR NOT ZM_XVFB_RUN)
  message(WARNING "Windows checks skipped: mingw-w64 (posix), wine or xvfb-run missing (scripts/setup installs them)")
  return()
endif()

include(ExternalProject)
set(ZM_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine/prefix)
set(_zm_win32_binary ${PROJECT_BINARY_DIR}/win32)
set(_zm_win32_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.toolchain.cmake
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DZM_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DZM_ICON_FILE=${ZM_RUNNER_ICON}
  -DZM_PRODUCT_VERSION=${ZM_PRODUCT_VERSION}
  -DZM_WERROR=${ZM_WERROR}
  -DZM_WINE_PREFIX=${ZM_WINE_PREFIX}
  -DZM_WINE_RUN=${PROJECT_SOURCE_DIR}/cmake/wine/run.sh
  # Each Win32 unit parses <windows.h> first: one unit per target parses it
  # once (0.64 of the sub-build's compile time).
  -DCMAKE_UNITY_BUILD=${ZM_UNITY})
if(ZM_CCACHE)
  list(APPEND _zm_win32_args -DCMAKE_CXX_COMPILER_LAUNCHER=${ZM_CCACHE} -DCMAKE_C_COMPILER_LAUNCHER=${ZM_CCACHE})
endif()

ExternalProject_Add(zm_win32
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/win32
  BINARY_DIR ${_zm_win32_binary}
  CMAKE_ARGS ${_zm_win32_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS zm_runner_icon)

add_test(NAME zm_wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine/prefix.sh create ${ZM_WINE_PREFIX})
add_test(NAME zm_wine_prefix_end COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine/prefix.sh end ${ZM_WINE_PREFIX})
set_tests_properties(zm_wine_prefix PROPERTIES FIXTURES_SETUP zm_wine RESOURCE_LOCK "zm_wine;zm_display"
                     LABELS wine TIMEOUT 180)
set_tests_properties(zm_wine_prefix_end PROPERTIES FIXTURES_CLEANUP zm_wine RESOURCE_LOCK "zm_wine;zm_display"
                     LABELS wine TIMEOUT 60)

# The sub-build writes its tests when it is configured, at build time.
set(_zm_wine_tests_include ${PROJECT_BINARY_DIR}/wine/include_wine_tests.cmake)
file(WRITE ${_zm_wine_tests_include}
  "if(EXISTS \"${_zm_win32_binary}/wine_tests.cmake\")\n  include(\"${_zm_win32_binary}/wine_tests.cmake\")\nendif()\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${_zm_wine_tests_include})
