# Geoset documents through libLumbra.so as the map control binds it, over the real drivers, on
# files that GDAL makes in the test.
if(TARGET Ormidal AND TARGET Quintrel)
  # Its child runs over hundreds of layers may each take minutes in the sanitizer build on a busy
  # machine, and are ended by their own limit (geoset_integration_test.cpp) well within this one.
  tv_test(mapmodel_geoset_integration_test LABEL mapmodel TIMEOUT 2400
    SOURCES tests/geoset_integration_test.cpp
    LIBS GDAL::GDAL ${CMAKE_DL_LIBS} Threads::Threads)
  add_dependencies(mapmodel_geoset_integration_test Lumbra Ormidal Quintrel Pentrel)
endif()
