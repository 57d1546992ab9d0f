# Tests of the geometry toolkit (included from geometry/CMakeLists.txt).
set(_tkdir ${CMAKE_CURRENT_SOURCE_DIR}/tests/toolkit)
find_package(GDAL REQUIRED)

tv_test(geometry_toolkit_test LABEL geometry
  SOURCES ${_tkdir}/records_test.cpp ${_tkdir}/measures_test.cpp ${_tkdir}/overlay_test.cpp
    ${_tkdir}/shapes_test.cpp ${_tkdir}/wkt_test.cpp ${_tkdir}/convert_test.cpp
    ${_tkdir}/editing_test.cpp ${_tkdir}/validate_test.cpp ${_tkdir}/labelpoint_test.cpp
    ${_tkdir}/simplify_test.cpp ${_tkdir}/split_test.cpp ${_tkdir}/zone_test.cpp
  LIBS geometry GDAL::GDAL Threads::Threads)
# The do-nothing driver of the support tests stands in for a driver that releases records.
target_include_directories(geometry_toolkit_test PRIVATE ${PROJECT_SOURCE_DIR}/support/tests)

# The comparison with GEOS, the reference peer.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND AND NOT TV_GEOS_FOUND)
  pkg_check_modules(TV_GEOS IMPORTED_TARGET geos)
endif()
if(TV_GEOS_FOUND)
  tv_test(geometry_toolkit_geos_test LABEL geometry
    SOURCES ${_tkdir}/geos_compare_test.cpp
    LIBS geometry PkgConfig::TV_GEOS)
else()
  message(WARNING "GEOS development files missing: the toolkit's GEOS comparison is not built")
endif()

# The zone's contours are also united by Clipper 6's positive fill rule, where it is installed.
target_include_directories(geometry_toolkit_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
if(PkgConfig_FOUND AND NOT TV_POLYCLIPPING_FOUND)
  pkg_check_modules(TV_POLYCLIPPING IMPORTED_TARGET polyclipping)
endif()
if(TV_GEOS_FOUND AND TV_POLYCLIPPING_FOUND)
  target_include_directories(geometry_toolkit_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/clipper)
  target_link_libraries(geometry_toolkit_test PRIVATE PkgConfig::TV_GEOS PkgConfig::TV_POLYCLIPPING)
  target_compile_definitions(geometry_toolkit_test PRIVATE TV_HAVE_CLIPPER6=1)
endif()
