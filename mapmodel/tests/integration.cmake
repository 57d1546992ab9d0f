# The map model library as it is bound at run time, over the real driver libraries, on files
# that GDAL makes in the test.
if(TARGET Ormidal AND TARGET Quintrel)
  tv_test(mapmodel_integration_test LABEL mapmodel
    SOURCES tests/integration_test.cpp
    LIBS GDAL::GDAL ${CMAKE_DL_LIBS} Threads::Threads)
  add_dependencies(mapmodel_integration_test Lumbra Ormidal Quintrel)
endif()
