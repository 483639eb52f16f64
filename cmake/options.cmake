set(ZM_CONFIG "dev" CACHE STRING "Build-time configuration: dev (service stand-in) or release")
set_property(CACHE ZM_CONFIG PROPERTY STRINGS dev release)
option(ZM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZM_WERROR "Treat warnings in our code as errors" ON)
option(ZM_PCH "Precompile the heavy common headers" ON)
option(ZM_UNITY "Compile the sources of each library and test program as one unit" ON)
option(ZM_BENCHMARKS "Build the benchmarks (bench/)" ON)
option(ZM_WINDOWS_CHECKS "Cross-build the Win32 code with mingw-w64 and run it under Wine" ON)

option(ZM_FUZZ "Build the libFuzzer targets, every library instrumented for coverage (Clang)" OFF)

# The dev build runs the sanitizers with leak detection off (its test preset,
# scripts/run and scripts/selfcheck set ASAN_OPTIONS): a detached task
# that waits for an answer that never comes (a fake that does not answer, a
# teardown still under way at exit) is by design freed by nobody, and
# LeakSanitizer then reports its frame and all it holds (containers,
# completions) from their own allocation sites, where no suppression can tell
# them from a real leak. The HTTP client benchmark checks for growth instead.
#
# UBSan's null, alignment and pointer-overflow checks are left out. They
# guard every member access, reference binding and pointer or iterator step
# and took more than half of a test unit's compile time. A null pointer that
# is used and a pointer stepped outside its object that is read still stop
# the program with AddressSanitizer's report of the fault and its stack, and
# no code here reads a type through a pointer into a byte buffer.
if(ZM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,alignment,pointer-overflow
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage feedback has to come from the code under test, not only from the
# harness: every library is instrumented, the harness links the fuzzer.
if(ZM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZM_FUZZ needs Clang (the fuzz preset selects it)")
  endif()
  add_compile_options(-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

find_program(ZM_CCACHE ccache)
if(ZM_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZM_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${ZM_CCACHE})
endif()

# A test links most of the app with its debug information; the default linker
# takes about four times as long as lld for that.
option(ZM_LLD "Link with lld when it is there" ON)
if(ZM_LLD AND NOT CMAKE_CROSSCOMPILING)
  find_program(ZM_LLD_PROGRAM ld.lld)
  if(ZM_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
