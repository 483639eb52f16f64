# Helpers shared by every module folder.

include(${CMAKE_CURRENT_LIST_DIR}/warnings.cmake)

# Most units read JSON documents and await tasks: the JSON and coroutine task
# headers belong here beside the Qt and standard ones.
set(ZM_PCH_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QPointer>
    <QtCore/QStringList> <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QTimer>
    <functional> <memory> <optional> <string> <vector> <nlohmann/json.hpp> <qcoro/qcorotask.h>)

# One precompiled header serves every library and one every test: a header
# per target costs about 100 MB of disk each. All our targets compile with the
# same flags, so the shared header stays valid (-Winvalid-pch would say).
function(zm_use_shared_pch target kind)
  set(pch zm_pch_${kind})
  if(NOT TARGET ${pch})
    set(source ${PROJECT_BINARY_DIR}/${pch}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "")
    endif()
    add_library(${pch} OBJECT ${source})
    # The header is compiled here and never taken from the compiler cache:
    # a header GCC 12 wrote in a checkout at another path crashes it when it
    # loads it (an internal compiler error), and the test command lets
    # checkouts share the cache. The units that use the header stay cached:
    # the cache hashes the header this build wrote.
    set_target_properties(${pch} PROPERTIES AUTOMOC OFF CXX_COMPILER_LAUNCHER "")
    target_link_libraries(${pch} PRIVATE Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
    zm_apply_warnings(${pch})
    if(kind STREQUAL "test")
      target_link_libraries(${pch} PRIVATE GTest::gtest)
      zm_test_code(${pch})
      target_precompile_headers(${pch} PRIVATE ${ZM_PCH_HEADERS} <gtest/gtest.h>)
    else()
      target_precompile_headers(${pch} PRIVATE ${ZM_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
  # The unit automoc adds holds nothing: each source whose header declares a
  # Q_OBJECT or Q_GADGET class includes that header's moc file at its end, so
  # the meta-object code compiles in the target's own unit, where the headers
  # it needs are parsed already. Loading the shared header would cost the
  # empty unit about two seconds.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Compiles each of the target's sources as one unit, which parses the shared
# headers once: most of a unit's time goes to the Qt, JSON and coroutine
# headers, not to its own code. GCC takes an included source for a header and
# warns of its anonymous types in a coroutine frame; the warning means nothing
# here.
function(zm_unity target)
  if(ZM_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# How every target of ours compiles, also those made with add_library or
# add_executable directly: our warnings, the shared precompiled header of its
# kind (lib or test) and one unit. The header is only used by a unit compiled
# with its flags, so the warnings and, for tests, the test code's debug
# information come with it.
function(zm_shared_compile target kind)
  zm_apply_warnings(${target})
  if(kind STREQUAL "test")
    zm_test_code(${target})
  endif()
  if(ZM_PCH)
    zm_use_shared_pch(${target} ${kind})
  endif()
  zm_unity(${target})
endfunction()

function(zm_apply_warnings target)
  target_compile_options(${target} PRIVATE ${ZM_WARNINGS})
endfunction()

# Test code carries line tables only in debug builds: sanitizer reports,
# backtraces and breakpoints keep their files and lines, the product's own
# libraries keep full debug information, and the test units, most of the
# build, compile about a tenth faster.
function(zm_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-g1>)
endfunction()

# zm_library(<name> SOURCES ... [DEPS ...]) — one static library per module folder.
function(zm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set(tests_dir ${PROJECT_SOURCE_DIR}/tests)
  cmake_path(IS_PREFIX tests_dir ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE test_code)
  if(test_code)
    zm_test_code(${name})
  endif()
  zm_shared_compile(${name} lib)
endfunction()

# zm_test(<name> SOURCES ... [DEPS ...] [GUI] [TIMEOUT s] [SHARDS n]) — one GoogleTest
# executable, one ctest entry. TIMEOUT (900 s unless given) bounds a test that
# hangs; it is set for a loaded two-core machine under the sanitizer, where the
# larger scene tests took up to 300 s. SHARDS splits the cases into n ctest
# entries <name>.1 … <name>.n (GoogleTest's own sharding), each with that
# bound, for a program whose cases together outlast it on such a machine.
function(zm_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT;SHARDS" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE zm_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE zm_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock)
  zm_shared_compile(${name} test)
  set(environment "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
  if(ARG_SHARDS)
    set(tests "")
    foreach(index RANGE 1 ${ARG_SHARDS})
      math(EXPR shard "${index} - 1")
      add_test(NAME ${name}.${index} COMMAND ${name})
      set_tests_properties(${name}.${index} PROPERTIES
        ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
      list(APPEND tests ${name}.${index})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# zm_fuzz_target(<name> SOURCES ... DEPS ... CORPUS <dir>)
# Always a replay driver that runs the seed corpus through the entry point as
# a ctest; in the fuzz configuration (ZM_FUZZ) also the libFuzzer program,
# listed for scripts/fuzz in <build>/fuzz_targets.txt ("name program corpus").
# The list is written whole at the end of the configure and put in place by a
# rename, so a run reading it never sees it empty or half written.
add_custom_target(fuzz_targets)
set(ZM_FUZZ_MANIFEST ${PROJECT_BINARY_DIR}/fuzz_targets.txt)
set_property(GLOBAL PROPERTY ZM_FUZZ_TARGETS "")
function(zm_write_fuzz_manifest)
  get_property(lines GLOBAL PROPERTY ZM_FUZZ_TARGETS)
  file(WRITE ${ZM_FUZZ_MANIFEST}.new "${lines}")
  file(RENAME ${ZM_FUZZ_MANIFEST}.new ${ZM_FUZZ_MANIFEST})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zm_write_fuzz_manifest)
function(zm_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
  zm_test_code(${name}_replay)
  zm_shared_compile(${name}_replay lib)
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${ARG_CORPUS})
  set_tests_properties(${name}_replay PROPERTIES LABELS fuzz TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ZM_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    zm_apply_warnings(${name})
    add_dependencies(fuzz_targets ${name})
    set_property(GLOBAL APPEND_STRING PROPERTY ZM_FUZZ_TARGETS
                 "${name} ${CMAKE_CURRENT_BINARY_DIR}/${name} ${ARG_CORPUS}\n")
  endif()
endfunction()

# zm_qml_module(<target> URI <uri> [DEPENDENCIES <uri>...]) — <target> as QML
# module <uri>: the QML files of its qml/ folder at qrc:/qt/qml/<uri as a
# path>/ and the C++ types its headers declare with QML_ELEMENT and friends.
# The module's qmldir and qmltypes are generated; qmllint checks the files
# against them (target <target>_qmllint, all of them all_qmllint).
# DEPENDENCIES names the modules of the base types of its C++ types (Zomel.Ui
# for page models), so that the tools know those bases wherever the module is
# imported. A program that loads the module
# refers to its qml_register_types_<uri> function, which keeps the static
# library's registration unit in the program (the app does so in
# shell::useAppQmlModules).
#
# Optimised builds compile the files to byte code (qmlcachegen), so no start
# parses or compiles them. Debug builds leave that to the engine, which
# compiles each file the first time a program loads it: the byte code is the
# same, and the build saves a compiled unit per file.
set(QT_QML_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml)
function(zm_qml_module target)
  cmake_parse_arguments(ARG "" "URI" "DEPENDENCIES" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
  foreach(file ${files})
    get_filename_component(name ${file} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  set(cachegen "")
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(cachegen NO_CACHEGEN)
  endif()
  # QtQuick: where the tools find the base types and value types (items,
  # colours, fonts) the module's C++ types use.
  qt_add_qml_module(${target} URI ${ARG_URI} VERSION 1.0 RESOURCE_PREFIX /qt/qml
    NO_PLUGIN NO_IMPORT_SCAN DEPENDENCIES QtQuick ${ARG_DEPENDENCIES} ${cachegen}
    QML_FILES ${files})
  if(cachegen)
    return()
  endif()
  # Byte code only: the bindings run as before, and the build stays short.
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  # Each file's unit is a table of byte code under one Qt header, and that
  # header took most of its compile time: the tables compile in the module's
  # own unit, and the loader Qt generates beside them compiles like our own
  # targets, with the shared precompiled header.
  if(TARGET ${target}_qmlcache)
    zm_shared_compile(${target}_qmlcache lib)
  endif()
endfunction()

macro(zm_add_module_dirs)
  foreach(pattern ${ARGN})
    file(GLOB _zm_candidates LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${pattern})
    list(SORT _zm_candidates)
    foreach(dir ${_zm_candidates})
      if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} AND EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        get_property(_zm_done GLOBAL PROPERTY ZM_ADDED_${dir})
        if(NOT _zm_done)
          set_property(GLOBAL PROPERTY ZM_ADDED_${dir} TRUE)
          add_subdirectory(${dir})
        endif()
      endif()
    endforeach()
  endforeach()
endmacro()
