# Tests of the polygon clipper and the ring routines (included from geometry/CMakeLists.txt).
find_package(Threads REQUIRED)
set(_clipdir ${CMAKE_CURRENT_SOURCE_DIR}/tests/clipper)

tv_test(geometry_clipper_test LABEL geometry
  SOURCES ${_clipdir}/clipper_cases_test.cpp ${_clipdir}/rings_test.cpp
  LIBS geometry_clipper Threads::Threads)
