# Helpers shared by every folder of the build.

# The shared interface headers (include/) and the platform's Win32-shaped types.
add_library(tv_interfaces INTERFACE)
target_include_directories(tv_interfaces INTERFACE
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/platform/include)

# tv_header_units(<target> FOLDER <folder> [LIBS ...])
# Every header below <folder> compiled on its own, in a unit that includes it twice (by its name
# below <folder>) and nothing else, with warnings as errors and no include folder but those LIBS
# give: a header that needs what LIBS do not give fails to build here, whether or not a source
# includes it. Each inline function is emitted (-fkeep-inline-functions), so a library that links
# the units with undefined symbols refused also finds an inline call into code LIBS do not hold.
# Only whether they build matters: the units are built without optimisation or debug information,
# which would make each several times slower. They form the object library <target>; its headers
# are found again when one is added.
function(tv_header_units target)
  cmake_parse_arguments(H "" "FOLDER" "LIBS" ${ARGN})
  file(GLOB_RECURSE headers RELATIVE ${H_FOLDER} CONFIGURE_DEPENDS ${H_FOLDER}/*.h)
  if(NOT headers)
    message(FATAL_ERROR "tv_header_units(${target}): no header below ${H_FOLDER}")
  endif()
  set(units "")
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "[/.]" "_" stem ${header})
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}/${stem}_alone.cpp)
    set(text "#include \"${header}\"\n#include \"${header}\"\n")
    set(old "")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${unit} "${text}")
    endif()
    list(APPEND units ${unit})
  endforeach()
  add_library(${target} OBJECT ${units})
  target_link_libraries(${target} PRIVATE ${H_LIBS})
  target_compile_options(${target} PRIVATE -O0 -g0 -Werror -fkeep-inline-functions)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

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

# tv_test_program(<target> ...): GoogleTest programs whose in-process logs follow TV_LOG_DIR.
# A test program that links the support code holds its own copy of the library log, and one that
# links the shell code the program log; both start in the program's folder, build/tests. Once
# every target is known, each such program is linked with the piece that points that log at its
# test's log folder when the tests start (testing/src/LibraryLogFolder.cpp, ProgramLogFolder.cpp).
# tv_test registers its own programs; programs made with add_executable register here.
function(tv_test_program)
  set_property(GLOBAL APPEND PROPERTY TV_TEST_PROGRAMS ${ARGN})
endfunction()

# The targets whose code ends up in target: what it links, and what the static, object and
# interface libraries among them link in turn ($<LINK_ONLY:...> entries included); of a shared
# library only its interface. Imported targets end the walk.
function(tv_linked_targets target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    get_target_property(items ${t} INTERFACE_LINK_LIBRARIES)
    if(NOT type MATCHES "SHARED_LIBRARY|MODULE_LIBRARY")
      get_target_property(own ${t} LINK_LIBRARIES)
      list(APPEND items ${own})
    endif()
    foreach(item IN LISTS items)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(TARGET "${item}")
        list(APPEND todo ${item})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Run at the end of the top folder: gives each test program the log pointers it needs, compiled
# into the program itself (in its own folder, where the libraries' imported targets are known).
function(tv_link_test_logs)
  get_property(programs GLOBAL PROPERTY TV_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    tv_linked_targets(${program} linked)
    if("support" IN_LIST linked)
      target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/testing/src/LibraryLogFolder.cpp)
      target_link_libraries(${program} PRIVATE support)
    endif()
    if("shell_core" IN_LIST linked)
      target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/testing/src/ProgramLogFolder.cpp)
      target_link_libraries(${program} PRIVATE shell_core)
    endif()
  endforeach()
endfunction()
if(TV_BUILD_TESTS)
  cmake_language(DEFER CALL tv_link_test_logs)
endif()

# tv_test_shows_pages(<test> ...): the named tests, or the program they run, start the HTML
# view's browser program, whose engine library frees an object with the wrong type of delete at
# its first page; AddressSanitizer lets that pass in these tests only (the browser program takes
# the tests' environment; once it runs the engine it ends by _exit or is killed, without the leak
# check). The tests end the browser program with SIGSEGV as a crash would: handle_segv=0 lets it
# die of the signal at once, as it does outside the sanitizer build, instead of reporting a
# crash of its own.
function(tv_test_shows_pages)
  foreach(name IN LISTS ARGN)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=path_list_append:new_delete_type_mismatch=0:handle_segv=0")
  endforeach()
endfunction()

# tv_test_limit(<seconds> <test> ...): the time limit of the named tests. The sanitizers make the
# same work several times slower: their build's tests get three times the limit.
function(tv_test_limit seconds)
  if(SANITIZE)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${seconds})
endfunction()

# tv_test(<name> LABEL <label> SOURCES ... [LIBS ...] [ENV ...] [SHOWS_PAGES] [SHARDS <n>])
# A GoogleTest program registered with CTest under the subsystem's label, with its log folder;
# SHOWS_PAGES: see tv_test_shows_pages. SHARDS: the program is registered as n CTest tests
# <name>_<i>of<n>, each running its share of the program's tests (GoogleTest's sharding), so that
# a program of many slow tests is not one test near its time limit on a busy machine.
function(tv_test name)
  cmake_parse_arguments(T "SHOWS_PAGES" "LABEL;TIMEOUT;SHARDS" "SOURCES;LIBS;ENV" ${ARGN})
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
  set(tests ${name})
  if(T_SHARDS)
    set(tests "")
    foreach(i RANGE 1 ${T_SHARDS})
      list(APPEND tests ${name}_${i}of${T_SHARDS})
    endforeach()
  endif()
  set(index 0)
  foreach(test IN LISTS tests)
    add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${test} PROPERTIES LABELS ${T_LABEL}
      ENVIRONMENT "TV_BIN_DIR=${TV_BIN_DIR};QT_QPA_PLATFORM=offscreen;${T_ENV}")
    tv_test_limit(${T_TIMEOUT} ${test})
    if(T_SHARDS)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${index}")
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(T_SHOWS_PAGES)
    tv_test_shows_pages(${tests})
  endif()
  tv_test_log(${tests})
  tv_test_program(${name})
endfunction()
