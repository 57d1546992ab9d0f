# Drawing, labels, selections, snapping and modes of the map model: through a recording drawing
# engine over the real vector driver (in-memory layers) and raster driver (GeoTIFFs that GDAL
# makes in the test), and end to end through the real drawing engine Pentrel.
if(TARGET Ormidal AND TARGET Quintrel)
  tv_test(mapmodel_draw_test LABEL mapmodel
    SOURCES tests/draw_test.cpp tests/labels_test.cpp tests/highlight_test.cpp
      tests/snap_test.cpp tests/selection_test.cpp tests/modes_test.cpp tests/sld_draw_test.cpp
      src/Exports.cpp
    LIBS lumbra_core GDAL::GDAL ${CMAKE_DL_LIBS} Threads::Threads)
  add_dependencies(mapmodel_draw_test Ormidal Quintrel)
  target_include_directories(mapmodel_draw_test PRIVATE tests)
  target_compile_definitions(mapmodel_draw_test PRIVATE LUMBRA_BIN_DIR="${TV_BIN_DIR}/")
endif()

# The map drawn by the real drawing engine into pixels. The drawing engine's folder is added
# after this one, so its presence is judged by the folder list.
if(TARGET Ormidal AND TARGET Quintrel AND "render" IN_LIST TV_SUBDIRS
   AND EXISTS ${PROJECT_SOURCE_DIR}/render/CMakeLists.txt)
  tv_test(mapmodel_pentrel_test LABEL mapmodel
    SOURCES tests/pentrel_test.cpp src/Exports.cpp
    LIBS lumbra_core ${CMAKE_DL_LIBS} Threads::Threads)
  add_dependencies(mapmodel_pentrel_test Pentrel Ormidal Quintrel)
  target_compile_definitions(mapmodel_pentrel_test PRIVATE LUMBRA_BIN_DIR="${TV_BIN_DIR}/"
    LUMBRA_FONT_DIR="${PROJECT_SOURCE_DIR}/data/fonts")
endif()
