# The warning flags of all our code: the native build and the mingw-w64
# sub-build of the Win32 code alike.
set(ZM_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough -Wnull-dereference)
if(ZM_WERROR)
  list(APPEND ZM_WARNINGS -Werror)
endif()
