# Helpers shared by every folder's CMakeLists.txt.

# ZO_SOURCE_DIR and ZO_BINARY_DIR for the tests that name files of the tree or of the build.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/include/zo_test_paths.h
     CONTENT "#pragma once\n#define ZO_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\"\n#define ZO_BINARY_DIR \"${CMAKE_BINARY_DIR}\"\n")

# True when `dir` is selected by ZO_ONLY (or ZO_ONLY is empty).
function(zo_selected dir out)
  if(NOT ZO_ONLY)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(only IN LISTS ZO_ONLY)
    string(LENGTH "${only}" n)
    string(SUBSTRING "${dir}" 0 ${n} head)
    if(head STREQUAL only)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

macro(zo_add_dir dir)
  zo_selected(${dir} _zo_sel)
  if(_zo_sel AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# Every tests/**/CMakeLists.txt is added; the folder below tests/ mirrors the source folder, and
# ZO_ONLY applies to that mirrored path. A test CMakeLists.txt never adds sub-folders itself.
function(zo_add_test_dirs)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/CMakeLists.txt)
  list(SORT lists)
  foreach(f IN LISTS lists)
    get_filename_component(d ${f} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${d})
    zo_selected(${rel} sel)
    if(NOT sel)
      continue()
    endif()
    # GUI test folders need Qt.
    set(gui FALSE)
    foreach(g IN LISTS ZO_GUI_DIRS)
      string(FIND "${rel}" "${g}" pos)
      if(pos EQUAL 0)
        set(gui TRUE)
      endif()
    endforeach()
    # A core/ folder (and any folder below it) holds the Qt-free part of a GUI folder's tests.
    if(rel MATCHES "/core(/|$)")
      set(gui FALSE)
    endif()
    if(gui AND NOT ZO_WITH_GUI)
      continue()
    endif()
    add_subdirectory(${d} ${CMAKE_BINARY_DIR}/tests/${rel})
  endforeach()
endfunction()

# How long each test runs and how much of that it keeps a core busy, as scripts/measure-tests
# measured them in this kind of build (tests/load-*.txt). ctest starts the long tests first, and a
# test takes as many of its slots as thirds of a core it keeps busy: `make test` gives ctest three
# slots per core, so tests that mostly wait on real time (timers, protocol time-outs, seconds of
# media) run beside others while the busy ones still get a core each. A test not measured yet
# counts as busy all the time.
if(ZO_SANITIZE MATCHES address)
  set(zo_load_kind asan)
elseif(ZO_SANITIZE MATCHES thread)
  set(zo_load_kind tsan)
else()
  set(zo_load_kind main)
endif()
set(zo_load_file ${CMAKE_SOURCE_DIR}/tests/load-${zo_load_kind}.txt)
if(EXISTS ${zo_load_file})
  file(STRINGS ${zo_load_file} zo_load_lines REGEX "^[^#]")
  foreach(line IN LISTS zo_load_lines)
    string(REGEX MATCH "^([^ ]+) ([0-9]+) ([0-9]+)$" ok "${line}")
    if(ok)
      set(ZO_LOAD_${CMAKE_MATCH_1} "${CMAKE_MATCH_2};${CMAKE_MATCH_3}")
    endif()
  endforeach()
endif()

function(zo_test_load name)
  if(NOT DEFINED ZO_LOAD_${name})
    set_tests_properties(${name} PROPERTIES PROCESSORS 3)
    return()
  endif()
  list(GET ZO_LOAD_${name} 0 seconds)
  list(GET ZO_LOAD_${name} 1 busy)
  if(seconds LESS 1)
    set(seconds 1)
  endif()
  math(EXPR slots "(3 * ${busy} + ${seconds} - 1) / ${seconds}")
  if(slots LESS 1)
    set(slots 1)
  elseif(slots GREATER 3)
    set(slots 3)
  endif()
  set_tests_properties(${name} PROPERTIES COST ${seconds} PROCESSORS ${slots})
  # A full run packs the tests tightly, and the ones that draw or stream take two to two and a half
  # times their measured seconds there: a time-out under four times them would end a slow but
  # working test on a loaded machine.
  get_test_property(${name} TIMEOUT timeout)
  math(EXPR least "4 * ${seconds}")
  if(timeout AND timeout LESS least)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${least})
  endif()
endfunction()

# zo_add_test(name SOURCES a.cpp ... LIBS lib ... [NETNS] [GUI] [THREADED] [TIMEOUT s] [LABELS l ...])
#   NETNS: runs in its own network namespace (fixed ports, broadcast); the loopback is up.
#   GUI: a Qt test; runs with QT_QPA_PLATFORM=offscreen, and with freed memory overwritten.
#   GL: a Qt test that needs real OpenGL or a real X display; runs on an X display of its own.
#   THREADED: also built and run in the ThreadSanitizer build.
function(zo_add_test name)
  cmake_parse_arguments(T "NETNS;GUI;GL;THREADED" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI OR T_GL)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The folders' paths come from a header of the build's own ("zo_test_paths.h"), included only by
  # the tests that use them: the other tests compile the same in any clone, and the compiler cache
  # serves them.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/include)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    # A test's own code is light work at run time but heavy for the compiler (GoogleTest's and
    # Qt's templates): -O2 took twice the time of -O1. The code under test keeps the build's flags.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  set(cmd $<TARGET_FILE:${name}>)
  if(T_NETNS)
    set(cmd ${CMAKE_SOURCE_DIR}/scripts/netns-run ${cmd})
    list(APPEND T_LABELS netns)
  endif()
  if(T_GL)
    # Each such test reads its windows' pixels from its own screen: the tests run side by side
    # without one reading another's window in front.
    set(cmd ${CMAKE_SOURCE_DIR}/scripts/own-display ${cmd})
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # GoogleTest's TempDir() follows TEST_TMPDIR: each test keeps its scratch files in its own folder
  # of this build, so two builds running the same tests at once never share them.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testtmp/${name})
  set(env "ZO_HOME=${CMAKE_BINARY_DIR}/testhome/${name};TEST_TMPDIR=${CMAKE_BINARY_DIR}/testtmp/${name};ZO_SIM_BIN=${CMAKE_BINARY_DIR}/tools/zo-sim;ZO_CLI_BIN=${CMAKE_BINARY_DIR}/tools/zo-cli")
  if(T_GUI)
    list(APPEND T_LABELS gui)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    # Widgets are not built with the sanitizers: glibc fills freed and new blocks with this byte,
    # so a widget that uses what its page already destroyed fails every run, not one in a dozen.
    list(APPEND env "MALLOC_PERTURB_=165")
  endif()
  if(T_GL)
    # Real OpenGL: needs the X display that scripts/own-display starts for it.
    list(APPEND T_LABELS gui gl)
  endif()
  if(T_THREADED)
    list(APPEND T_LABELS threaded)
    set_property(GLOBAL APPEND PROPERTY ZO_THREADED_TARGETS ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ENVIRONMENT "${env}")
  if(T_GL)
    # A GL test program without a display says so and is reported as skipped.
    set_property(TEST ${name} PROPERTY SKIP_REGULAR_EXPRESSION "no display: [^\n]* skipped")
  endif()
  zo_test_load(${name})
  zo_test_tool_dependencies(${name} ${T_SOURCES})
endfunction()

# A test that runs zo-cli or zo-sim, in its own sources or through a test header it includes,
# depends on that tool, so building the test builds the tool it runs.
function(zo_test_tool_dependencies name)
  set(files "")
  foreach(src IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    list(APPEND files ${src})
    file(STRINGS ${src} includes REGEX "^#include \"tests/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      list(APPEND files ${CMAKE_SOURCE_DIR}/${header})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES files)
  foreach(tool zo-cli zo-sim)
    string(TOUPPER ${tool} var)
    string(REPLACE "-" "_" var ${var})
    if(NOT TARGET ${tool})
      continue()
    endif()
    foreach(f IN LISTS files)
      if(EXISTS ${f})
        file(STRINGS ${f} hits REGEX "${tool}|${var}_BIN")
        if(hits)
          add_dependencies(${name} ${tool})
          break()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# The names of THREADED test targets, for the ThreadSanitizer build to build only those.
function(zo_write_threaded_targets)
  get_property(t GLOBAL PROPERTY ZO_THREADED_TARGETS)
  string(REPLACE ";" "\n" t "${t}")
  file(WRITE ${CMAKE_BINARY_DIR}/threaded-targets.txt "${t}\n")
endfunction()

# Files named <group>_<anything>.cpp in `folder` are compiled in when the target that `group`
# maps to exists; returns the files and the libraries they need. The map is "group=target;...".
function(zo_grouped_sources folder map out_files out_libs)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*.cpp)
  set(keep "")
  set(libs "")
  foreach(f IN LISTS files)
    get_filename_component(base ${f} NAME)
    set(matched FALSE)
    foreach(entry IN LISTS map)
      string(REPLACE "=" ";" kv "${entry}")
      list(GET kv 0 group)
      list(GET kv 1 target)
      string(FIND "${base}" "${group}_" pos)
      if(pos EQUAL 0)
        set(matched TRUE)
        if(TARGET ${target})
          list(APPEND keep ${f})
          list(APPEND libs ${target})
        endif()
      endif()
    endforeach()
    if(NOT matched)
      list(APPEND keep ${f})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(${out_files} ${keep} PARENT_SCOPE)
  set(${out_libs} ${libs} PARENT_SCOPE)
endfunction()

# Which library a tool, bench or fuzz file group needs.
set(ZO_GROUP_MAP
  "platform=zo_platform"
  "zoppp=zo_zoppp"
  "lkcs=zo_lkcs"
  "core=zo_sdkcore"
  "media=zo_media"
  "cam=zo_camsdk"
  "model=zo_appmodel"
  "shell=zo_appshell"
  "gpu=zo_gpu"
  "liveview=zo_liveview_core"
  "remoteplay=zo_remoteplay"
  "localplay=zo_localplay_tools"
  "devices=zo_devices_cli"
  "alarmpages=zo_params_alarm_core"
  "alarmpagesqt=zo_params_alarm_qt"
)

# For one file <group>_<name>.cpp: the library of its group, and whether it can be built here.
function(zo_grouped_sources_one file out_lib out_ok)
  get_filename_component(base ${file} NAME)
  foreach(entry IN LISTS ZO_GROUP_MAP)
    string(REPLACE "=" ";" kv "${entry}")
    list(GET kv 0 group)
    list(GET kv 1 target)
    string(FIND "${base}" "${group}_" pos)
    if(pos EQUAL 0)
      set(${out_lib} ${target} PARENT_SCOPE)
      if(TARGET ${target})
        set(${out_ok} TRUE PARENT_SCOPE)
      else()
        set(${out_ok} FALSE PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
  set(${out_lib} "" PARENT_SCOPE)
  set(${out_ok} FALSE PARENT_SCOPE)
endfunction()
