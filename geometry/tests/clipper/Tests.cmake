# Tests of the polygon clipper and the ring routines (included from geometry/CMakeLists.txt).
find_package(Threads REQUIRED)
set(_clipdir ${CMAKE_CURRENT_SOURCE_DIR}/tests/clipper)

tv_test(geometry_clipper_test LABEL geometry
  SOURCES ${_clipdir}/clipper_cases_test.cpp ${_clipdir}/rings_test.cpp
  LIBS geometry_clipper Threads::Threads)

# The comparison with the two peers, when their development packages are installed.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(TV_GEOS IMPORTED_TARGET geos)
  pkg_check_modules(TV_POLYCLIPPING IMPORTED_TARGET polyclipping)
endif()
if(TV_GEOS_FOUND AND TV_POLYCLIPPING_FOUND)
  tv_test(geometry_clipper_random_test LABEL geometry
    SOURCES ${_clipdir}/clipper_random_test.cpp
    LIBS geometry_clipper PkgConfig::TV_GEOS PkgConfig::TV_POLYCLIPPING)
  tv_test(geometry_clipper_scale_test LABEL geometry
    SOURCES ${_clipdir}/clipper_scale_test.cpp
    LIBS geometry_clipper PkgConfig::TV_GEOS PkgConfig::TV_POLYCLIPPING)
  tv_test(geometry_noded_union_random_test LABEL geometry
    SOURCES ${_clipdir}/noded_union_random_test.cpp
    LIBS geometry_clipper PkgConfig::TV_GEOS PkgConfig::TV_POLYCLIPPING)
else()
  message(WARNING "GEOS or Clipper 6 development files missing: the clipper comparison test is not built")
endif()

tv_test(geometry_noded_union_test LABEL geometry
  SOURCES ${_clipdir}/noded_union_test.cpp
  LIBS geometry_clipper Threads::Threads)
