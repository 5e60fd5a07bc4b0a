# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order,
# so a new module needs no edit of its parent.
function(halyard_add_subdirs dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(child IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# halyard_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [ENV K=V ...] [TIMEOUT s])
# One GoogleTest program; each test case becomes a CTest test so ctest -j
# spreads them over the cores.
# With WHOLE the program is also run once whole, every case in one process,
# as a developer runs it: what one case leaves behind must not break the next.
function(halyard_gtest name)
  cmake_parse_arguments(ARG "WHOLE" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Tests are white-box: they see the library's internal headers too.
  list(TRANSFORM ARG_LIBS REPLACE "^qvapi$" qvapi_internal)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    HALYARD_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    HALYARD_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    HALYARD_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "HALYARD_NO_RT=1;${ARG_ENV}")
  if(ARG_WHOLE)
    add_test(NAME ${name}.whole COMMAND ${name})
    set_tests_properties(${name}.whole PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "HALYARD_NO_RT=1;${ARG_ENV}")
  endif()
endfunction()

# Links the line-buffered standard output into every program of the build
# under DIR (the executables of <build>/bin, which set no output directory
# of their own; the tests are left alone).
function(halyard_line_buffer_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    if(type STREQUAL "EXECUTABLE" AND out STREQUAL "${CMAKE_BINARY_DIR}/bin")
      target_link_libraries(${t} PRIVATE halyard_stdout_lines)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    halyard_line_buffer_programs(${sub})
  endforeach()
endfunction()
