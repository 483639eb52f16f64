# The runner's portable rules: plain C++20, built natively for the tests and by
# mingw-w64 for the program.
set(ZM_RUNNER_RULES_SOURCES
  geometry.h window_placement.h window_placement.cpp text.h text.cpp title_bar.h messages.h messages.cpp
  program_flow.h program_flow.cpp project_paths.h project_paths.cpp url_rule.h url_rule.cpp)
list(TRANSFORM ZM_RUNNER_RULES_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
