# Runs the launcher and checks how it ended: exit code 0 after its first
# frame, with no lost display connection. With SCREENSHOT set, the launcher
# must also have written a PNG of its window there (440 × 860, the host's
# size at 96 DPI) and reported the window's title and origin. The bound
# holds for the sanitizer build on a loaded two-core machine, which took over
# a minute to its first frame.
if(SCREENSHOT)
  file(REMOVE ${SCREENSHOT})
endif()
execute_process(COMMAND ${RUN} RESULT_VARIABLE code ERROR_VARIABLE errors OUTPUT_VARIABLE output TIMEOUT 300)
message("${output}${errors}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "launcher exited with ${code}")
endif()
if(NOT errors MATCHES "first frame drawn")
  message(FATAL_ERROR "no first frame")
endif()
if(errors MATCHES "X11 connection broke")
  message(FATAL_ERROR "the display connection was lost")
endif()
if(SCREENSHOT)
  if(NOT errors MATCHES "window \"Zomel\" at \\(10,10\\), 440x860")
    message(FATAL_ERROR "the window is not titled and placed as the host places it")
  endif()
  if(NOT EXISTS ${SCREENSHOT})
    message(FATAL_ERROR "no screenshot at ${SCREENSHOT}")
  endif()
  # PNG signature, then the IHDR chunk: width and height, big-endian.
  file(READ ${SCREENSHOT} header LIMIT 24 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452000001b80000035c$")
    message(FATAL_ERROR "not a 440 × 860 PNG: ${header}")
  endif()
endif()
