# The warning flags of all our code: the native build and the mingw-w64
# sub-build of the Win32 code alike.
set(ZM_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough -Winvalid-pch)
# GCC 12 at -O3 reports null dereferences on paths it makes up while inlining
# std::vector and nlohmann code; the other configurations keep the check.
list(APPEND ZM_WARNINGS $<$<NOT:$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>>:-Wnull-dereference>)
if(ZM_WERROR)
  list(APPEND ZM_WARNINGS -Werror)
endif()
