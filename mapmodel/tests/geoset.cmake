# Geoset documents and SLD styles: the file forms and the SLD reader on their own, loading and
# saving through the map over the fake drivers, and a fuzz target for each reader. The binary
# fixtures in data/geoset are made by data/geoset/make_binary_fixtures.py, not by our writer.
set(GEOSET_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/geoset)

tv_test(mapmodel_geoset_test LABEL mapmodel
  SOURCES tests/geoset_test.cpp tests/sld_test.cpp
  LIBS lumbra_core Threads::Threads)
target_compile_definitions(mapmodel_geoset_test PRIVATE GEOSET_DATA_DIR="${GEOSET_DATA_DIR}")

# The fakes' folder as unit.cmake makes it.
tv_test(mapmodel_geoset_map_test LABEL mapmodel
  SOURCES tests/geoset_map_test.cpp src/Exports.cpp
  LIBS lumbra_core ${CMAKE_DL_LIBS} Threads::Threads)
add_dependencies(mapmodel_geoset_map_test LumbraFakeOrmidal LumbraFakeQuintrel)
target_include_directories(mapmodel_geoset_map_test PRIVATE tests tests/fakes)
target_compile_definitions(mapmodel_geoset_map_test PRIVATE
  LUMBRA_FAKE_DIR="${CMAKE_BINARY_DIR}/tests/mapmodel-fakes/"
  GEOSET_DATA_DIR="${GEOSET_DATA_DIR}")

# The fixtures are what the script makes.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_test(NAME mapmodel_geoset_fixtures
    COMMAND ${Python3_EXECUTABLE} ${GEOSET_DATA_DIR}/make_binary_fixtures.py --check ${GEOSET_DATA_DIR})
  set_tests_properties(mapmodel_geoset_fixtures PROPERTIES LABELS mapmodel)
endif()

# Fuzz targets of the three readers. The runner feeds each its seed files and deterministic
# random mutations of them, so that the sanitizer build checks them on every test run; with
# clang the same targets also build for libFuzzer.
foreach(target IN ITEMS geoset_text geoset_binary sld)
  add_executable(mapmodel_${target}_fuzz tests/fuzz/${target}_fuzz.cpp tests/fuzz/fuzz_runner.cpp)
  set_target_properties(mapmodel_${target}_fuzz PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests INSTALL_RPATH "$ORIGIN/../bin")
  target_link_libraries(mapmodel_${target}_fuzz PRIVATE lumbra_core)
endforeach()
file(GLOB GEOSET_TEXT_SEEDS ${GEOSET_DATA_DIR}/*.gst)
file(GLOB GEOSET_BINARY_SEEDS ${GEOSET_DATA_DIR}/*.bgs)
file(GLOB SLD_SEEDS ${GEOSET_DATA_DIR}/*.sld)
add_test(NAME mapmodel_geoset_text_fuzz COMMAND mapmodel_geoset_text_fuzz 20000 ${GEOSET_TEXT_SEEDS})
add_test(NAME mapmodel_geoset_binary_fuzz COMMAND mapmodel_geoset_binary_fuzz 20000 ${GEOSET_BINARY_SEEDS})
add_test(NAME mapmodel_sld_fuzz COMMAND mapmodel_sld_fuzz 20000 ${SLD_SEEDS})
set_tests_properties(mapmodel_geoset_text_fuzz mapmodel_geoset_binary_fuzz mapmodel_sld_fuzz
  PROPERTIES LABELS mapmodel)
tv_test_limit(600 mapmodel_geoset_text_fuzz mapmodel_geoset_binary_fuzz mapmodel_sld_fuzz)
tv_test_log(mapmodel_geoset_text_fuzz mapmodel_geoset_binary_fuzz mapmodel_sld_fuzz)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The readers' own sources, instrumented for coverage and checked by the sanitizers.
  set(GEOSET_FORM_SOURCES src/documents/GeosetDocument.cpp src/documents/GeosetText.cpp
    src/documents/GeosetBinary.cpp)
  add_executable(mapmodel_geoset_text_libfuzzer tests/fuzz/geoset_text_fuzz.cpp ${GEOSET_FORM_SOURCES})
  add_executable(mapmodel_geoset_binary_libfuzzer tests/fuzz/geoset_binary_fuzz.cpp ${GEOSET_FORM_SOURCES})
  add_executable(mapmodel_sld_libfuzzer tests/fuzz/sld_fuzz.cpp src/documents/SldReader.cpp)
  foreach(target IN ITEMS geoset_text geoset_binary sld)
    target_include_directories(mapmodel_${target}_libfuzzer PRIVATE src)
    target_compile_options(mapmodel_${target}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(mapmodel_${target}_libfuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(mapmodel_${target}_libfuzzer PRIVATE tv_interfaces platform GDAL::GDAL)
  endforeach()
endif()
