# Runs the launcher on a QML file that quits by itself: it must exit with 0
# after its first frame.
execute_process(COMMAND ${RUN} RESULT_VARIABLE code ERROR_VARIABLE errors OUTPUT_VARIABLE output TIMEOUT 60)
message("${output}${errors}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "launcher exited with ${code}")
endif()
if(NOT errors MATCHES "first frame drawn")
  message(FATAL_ERROR "no first frame")
endif()
