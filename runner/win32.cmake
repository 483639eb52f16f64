# The host program and its native plug-ins, in the mingw-w64 sub-build.
set(_zm_runner ${CMAKE_CURRENT_LIST_DIR})
include(${_zm_runner}/rules/sources.cmake)

zm_win32_library(zm_win32_runner_rules SOURCES ${ZM_RUNNER_RULES_SOURCES})

zm_win32_library(zm_win32_runner_support
  SOURCES ${_zm_runner}/win32/system_library.h ${_zm_runner}/win32/wide_text.h ${_zm_runner}/win32/wide_text.cpp
          ${_zm_runner}/win32/title_bar_theme.h ${_zm_runner}/win32/title_bar_theme.cpp
  DEPS zm_win32_runner_rules advapi32)

zm_win32_library(zm_win32_secure_storage_plugin
  SOURCES ${_zm_runner}/plugins/secure_storage/secure_storage_plugin.h
          ${_zm_runner}/plugins/secure_storage/secure_storage_plugin.cpp
  DEPS zm_win32_runner_support)
zm_win32_library(zm_win32_local_auth_plugin
  SOURCES ${_zm_runner}/plugins/local_auth/local_auth_plugin.h ${_zm_runner}/plugins/local_auth/local_auth_plugin.cpp
  DEPS zm_win32_runner_support)
zm_win32_library(zm_win32_url_launcher_plugin
  SOURCES ${_zm_runner}/plugins/url_launcher/url_launcher_plugin.h
          ${_zm_runner}/plugins/url_launcher/url_launcher_plugin.cpp
  DEPS zm_win32_runner_support shell32)
zm_win32_library(zm_win32_share_plugin
  SOURCES ${_zm_runner}/plugins/share/share_plugin.h ${_zm_runner}/plugins/share/share_plugin.cpp)

# The version resource carries the product version "version+build" as text and
# as four numbers.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\+([0-9]+)$" _zm_version "${ZM_PRODUCT_VERSION}")
if(NOT _zm_version)
  message(FATAL_ERROR "ZM_PRODUCT_VERSION must read major.minor.patch+build, not '${ZM_PRODUCT_VERSION}'")
endif()
set(ZM_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
set(ZM_MANIFEST_FILE ${_zm_runner}/win32/resources/zomel_vpn.manifest)
configure_file(${_zm_runner}/win32/resources/zomel_vpn.rc.in ${CMAKE_BINARY_DIR}/generated/zomel_vpn.rc @ONLY)

zm_win32_executable(zomel_vpn GUI OUTPUT_DIRECTORY ${ZM_WIN32_STAGE}
  SOURCES ${_zm_runner}/win32/main.cpp
          ${_zm_runner}/win32/app_module.h ${_zm_runner}/win32/app_module.cpp
          ${_zm_runner}/win32/command_line.h ${_zm_runner}/win32/command_line.cpp
          ${_zm_runner}/win32/console.h ${_zm_runner}/win32/console.cpp
          ${_zm_runner}/win32/project.h ${_zm_runner}/win32/project.cpp
          ${_zm_runner}/win32/win32_window.h ${_zm_runner}/win32/win32_window.cpp
          ${_zm_runner}/win32/host_window.h ${_zm_runner}/win32/host_window.cpp
          ${_zm_runner}/win32/native_plugins.h ${_zm_runner}/win32/native_plugins.cpp
          ${CMAKE_BINARY_DIR}/generated/zomel_vpn.rc
  DEPS zm_win32_runner_support zm_win32_secure_storage_plugin zm_win32_local_auth_plugin
       zm_win32_url_launcher_plugin zm_win32_share_plugin shell32 ole32 user32)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/zomel_vpn.rc PROPERTIES
  OBJECT_DEPENDS "${ZM_ICON_FILE};${ZM_MANIFEST_FILE}")
