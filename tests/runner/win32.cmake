# Wine checks of the host program: it runs with a stub engine in place of the
# app module, and a probe looks at its resources, the theme decision and the
# plug-ins.
set(_zm_wine_tests ${CMAKE_CURRENT_LIST_DIR}/wine)

zm_win32_module(zm_win32_stub_engine OUTPUT_DIRECTORY ${ZM_WIN32_STAGE}/data OUTPUT_NAME app
  SOURCES ${_zm_wine_tests}/stub_engine.cpp DEPS user32)
set_target_properties(zm_win32_stub_engine PROPERTIES SUFFIX .so)

zm_win32_executable(zm_win32_probe
  SOURCES ${_zm_wine_tests}/probe.cpp
  DEPS zm_win32_runner_support zm_win32_secure_storage_plugin zm_win32_local_auth_plugin
       zm_win32_url_launcher_plugin zm_win32_share_plugin version ole32 user32)

set(_zm_check_runner ${_zm_wine_tests}/check_runner.sh ${ZM_WINE_RUN} ${ZM_WIN32_STAGE} ${CMAKE_BINARY_DIR}/runs)
foreach(case start-96 start-144 no-controller no-engine no-view module-beside-program-only)
  zm_wine_test(runner_wine_${case} COMMAND ${_zm_check_runner} ${case})
endforeach()
zm_wine_test(runner_wine_theme
  COMMAND ${_zm_wine_tests}/check_theme.sh ${ZM_WINE_RUN} $<TARGET_FILE:zm_win32_probe>)
zm_wine_test(runner_wine_resources
  COMMAND ${_zm_wine_tests}/check_resources.sh ${ZM_WINE_RUN} $<TARGET_FILE:zm_win32_probe>
          ${ZM_WIN32_STAGE}/zomel_vpn.exe ${ZM_PRODUCT_VERSION})
zm_wine_test(runner_wine_plugins COMMAND ${ZM_WINE_RUN} $<TARGET_FILE:zm_win32_probe> plugins)
