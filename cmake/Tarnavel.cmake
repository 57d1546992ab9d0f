# Helpers shared by every folder of the build.

# The shared interface headers (include/) and the platform's Win32-shaped types.
add_library(tv_interfaces INTERFACE)
target_include_directories(tv_interfaces INTERFACE
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/platform/include)

# tv_module(<Name> SOURCES ... [LIBS ...])
# A loadable library of the family: lib<Name>.so in the program folder, hidden symbols,
# RPATH $ORIGIN, undefined symbols refused at link time.
function(tv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${M_SOURCES})
  target_link_libraries(${name} PRIVATE tv_interfaces ${M_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# tv_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...])
# A GoogleTest program registered with CTest under the subsystem's label.
function(tv_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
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
endfunction()
