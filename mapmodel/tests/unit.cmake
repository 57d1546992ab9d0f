# Unit tests of the map model over fake driver libraries (libOrmidal.so and libQuintrel.so that
# keep their sources in memory, record their calls and can be told to fail), built into a
# folder of their own that the tests make the map library's folder.
set(LUMBRA_FAKE_DIR ${CMAKE_BINARY_DIR}/tests/mapmodel-fakes)
foreach(n IN ITEMS Ormidal Quintrel)
  add_library(LumbraFake${n} SHARED tests/fakes/Fake${n}.cpp)
  set_target_properties(LumbraFake${n} PROPERTIES OUTPUT_NAME ${n}
    LIBRARY_OUTPUT_DIRECTORY ${LUMBRA_FAKE_DIR})
  target_link_libraries(LumbraFake${n} PRIVATE tv_interfaces support)
endforeach()

tv_test(mapmodel_test LABEL mapmodel
  SOURCES tests/map_test.cpp tests/view_test.cpp tests/layers_test.cpp tests/layer_test.cpp
    tests/features_test.cpp tests/readahead_test.cpp src/Exports.cpp
  LIBS lumbra_core ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(mapmodel_test LumbraFakeOrmidal LumbraFakeQuintrel)
target_include_directories(mapmodel_test PRIVATE tests tests/fakes)
target_compile_definitions(mapmodel_test PRIVATE LUMBRA_FAKE_DIR="${LUMBRA_FAKE_DIR}/")

