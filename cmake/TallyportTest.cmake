# The include folders of Qt's Core, Gui and Widgets.
set(TALLYPORT_QT_WIDGETS_INCLUDES
  $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)

# The test programs are linked by lld or gold where there is one: each of
# some sixty links then takes a quarter of the time of the default linker's.
# The programs the package ships keep the default.
include(CheckLinkerFlag)
set(TALLYPORT_TEST_LINKER "")
foreach(linker lld gold)
  check_linker_flag(CXX -fuse-ld=${linker} TALLYPORT_HAS_${linker})
  if(TALLYPORT_HAS_${linker})
    set(TALLYPORT_TEST_LINKER -fuse-ld=${linker})
    break()
  endif()
endforeach()

# The test programs drive the optimised libraries; their own code is built
# without optimisation, which takes a third less time and runs as fast as a
# test needs. The sanitizers are there to check the program, which the
# libraries and the programs the tests start are: a test's own code is
# built without them and compiles in half the time, and is still linked with
# their run-time, so every allocation stays checked.
set(TALLYPORT_TEST_COMPILE_OPTIONS -O0)
if(TALLYPORT_SANITIZE)
  list(APPEND TALLYPORT_TEST_COMPILE_OPTIONS -fno-sanitize=all)
endif()

# tallyport_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [SHARDS n])
# One QtTest executable, registered with CTest, run headless with a fixed locale.
# With SHARDS, CTest runs it as n tests NAME_1..NAME_n that share its rows out
# between them (tests/support/run_shard.sh), side by side.
function(tallyport_add_test name)
  cmake_parse_arguments(T "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_link_options(${name} PRIVATE ${TALLYPORT_TEST_LINKER})
  # A test program is one file and its moc output: nothing to gain from a
  # unity build, and its anonymous types would then live in an included file.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  # The Qt headers they share, compiled once (tests/pch).
  # Their folders are every program's, also where it does not link Gui or
  # Widgets: if the compiled headers are ever not taken, they still compile.
  target_precompile_headers(${name} REUSE_FROM tallyport_test_headers)
  target_include_directories(${name} PRIVATE ${TALLYPORT_QT_WIDGETS_INCLUDES})
  # A test program includes its moc output: AUTOMOC's own unit is empty, and
  # loading the compiled headers would be all its work.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_compile_options(${name} PRIVATE ${TALLYPORT_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    TALLYPORT_TOOLS_DIR="$<TARGET_FILE_DIR:${name}>")
  if(T_SHARDS)
    set(tests)
    foreach(shard RANGE 1 ${T_SHARDS})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}_${shard}
        COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run_shard.sh $<TARGET_FILE:${name}> ${T_SHARDS} ${index})
      list(APPEND tests ${name}_${shard})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(tests ${name})
  endif()
  set_tests_properties(${tests} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;ASAN_OPTIONS=detect_leaks=1"
    TIMEOUT 600)
endfunction()
