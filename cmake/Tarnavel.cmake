# Helpers shared by every folder of the build.

# The shared interface headers (include/) and the platform's Win32-shaped types.
add_library(tv_interfaces INTERFACE)
target_include_directories(tv_interfaces INTERFACE
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/platform/include)

# tv_module(<Name> SOURCES ... [LIBS ...] EXPORTS ... [LABEL <label>])
# A loadable library of the family: lib<Name>.so in the program folder, RPATH $ORIGIN, undefined
# symbols refused at link time. Only the named extern "C" exports are visible: a version script
# made from EXPORTS hides everything else, the template code of static libraries and the standard
# library included. With LABEL (and tests on), the test <label>_exports checks the library's
# dynamic symbol table against EXPORTS.
function(tv_module name)
  cmake_parse_arguments(M "" "LABEL" "SOURCES;LIBS;EXPORTS" ${ARGN})
  if(NOT M_EXPORTS)
    message(FATAL_ERROR "tv_module(${name}): EXPORTS is required")
  endif()
  add_library(${name} SHARED ${M_SOURCES})
  target_link_libraries(${name} PRIVATE tv_interfaces ${M_LIBS})
  list(JOIN M_EXPORTS ";\n    " globals)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(WRITE ${script}.in "{\n  global:\n    ${globals};\n  local:\n    *;\n};\n")
  configure_file(${script}.in ${script} COPYONLY)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--version-script=${script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  if(M_LABEL AND TV_BUILD_TESTS)
    add_test(NAME ${M_LABEL}_exports
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exports $<TARGET_FILE:${name}> ${M_EXPORTS})
    set_tests_properties(${M_LABEL}_exports PROPERTIES LABELS ${M_LABEL})
  endif()
endfunction()

# The tests' daily logs: each test writes its log (its own, its libraries' and the programs' it
# starts) into build/tests/Log/<test>, never into the program folder's "Log".
set(TV_TEST_LOG_ROOT ${CMAKE_BINARY_DIR}/tests/Log)
if(TV_BUILD_TESTS)
  file(MAKE_DIRECTORY ${TV_TEST_LOG_ROOT})
endif()

# tv_test_log(<test> ...): gives each named test its log folder (TV_LOG_DIR).
function(tv_test_log)
  foreach(name IN LISTS ARGN)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TV_LOG_DIR=${TV_TEST_LOG_ROOT}/${name}")
  endforeach()
endfunction()

# tv_test_shows_pages(<test> ...): the named tests, or the program they run, start the browser
# engine of the HTML view, whose own library frees an object with the wrong type of delete at
# its first page; AddressSanitizer lets that pass in these tests only (the engine's leaks at
# exit are in testing/lsan-suppressions.txt).
function(tv_test_shows_pages)
  foreach(name IN LISTS ARGN)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=path_list_append:new_delete_type_mismatch=0")
  endforeach()
endfunction()

# tv_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...] [SHOWS_PAGES])
# A GoogleTest program registered with CTest under the subsystem's label, with its log folder;
# SHOWS_PAGES: see tv_test_shows_pages.
function(tv_test name)
  cmake_parse_arguments(T "SHOWS_PAGES" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT TV_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    INSTALL_RPATH "$ORIGIN/../bin")
  target_link_libraries(${name} PRIVATE tv_interfaces ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET tv_testing)
    target_link_libraries(${name} PRIVATE tv_testing)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TV_BIN_DIR=${TV_BIN_DIR};QT_QPA_PLATFORM=offscreen;${T_ENV}")
  if(T_SHOWS_PAGES)
    tv_test_shows_pages(${name})
  endif()
  tv_test_log(${name})
endfunction()
