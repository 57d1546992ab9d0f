// Tool identifiers (MapMode): the mode of the map, chosen with SetMode and shared by the main
// program, the map control and the map model.
#pragma once

#include <cstdint>

constexpr int32_t MODE_NONE = 1000;
constexpr int32_t MODE_PAN = 1001;
// 1002: no behaviour of its own
constexpr int32_t MODE_ZOOM_IN = 1003;  // the map's initial mode
constexpr int32_t MODE_ZOOM_OUT = 1004;
constexpr int32_t MODE_PICK = 1005;
constexpr int32_t MODE_SELECT_CIRCLE = 1006;
constexpr int32_t MODE_SELECT_RECT = 1007;
constexpr int32_t MODE_SELECT_POLYGON = 1008;
constexpr int32_t MODE_POINT_SKETCH = 1009;
constexpr int32_t MODE_MEASURE_LENGTH = 1010;
constexpr int32_t MODE_MEASURE_AREA = 1011;
constexpr int32_t MODE_ADD_POINT = 1012;
constexpr int32_t MODE_ADD_LINE = 1013;
constexpr int32_t MODE_ADD_POLYGON = 1014;
constexpr int32_t MODE_ADD_RECT = 1015;
constexpr int32_t MODE_ADD_CIRCLE = 1016;
// 1017: no behaviour of its own
constexpr int32_t MODE_MOVE = 1018;         // move the selected features
constexpr int32_t MODE_MOVE_VERTEX = 1019;  // with Ctrl: insert a vertex
constexpr int32_t MODE_INSERT_VERTEX = 1020;
constexpr int32_t MODE_DELETE_VERTEX = 1021;
constexpr int32_t MODE_SKETCH_POINT = 1100;  // 1100-1104 only shape the sketch
constexpr int32_t MODE_SKETCH_LINE = 1101;
constexpr int32_t MODE_SKETCH_RECT = 1102;
constexpr int32_t MODE_SKETCH_POLYGON = 1103;
constexpr int32_t MODE_SKETCH_CIRCLE = 1104;
