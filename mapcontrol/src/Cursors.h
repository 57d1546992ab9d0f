// The map control's cursors: pictures registered under the library's cursor ids.
#pragma once

constexpr int CURSOR_PAN_HAND = 137;      // open hand, while a pan drags
constexpr int CURSOR_ZOOM_IN = 138;       // magnifier with a plus
constexpr int CURSOR_ZOOM_OUT = 139;      // magnifier with a minus
constexpr int CURSOR_CROSS = 140;         // thin cross: digitising, vertex moving
constexpr int CURSOR_CROSS_XY = 141;      // thin cross with XY: the point tool
constexpr int CURSOR_MEASURE = 142;       // thin cross with a ruler: measuring
constexpr int CURSOR_ARROW = 1010;        // arrow: no tool, pan, selecting, moving
constexpr int CURSOR_LONG_CROSS = 1011;   // long cross: a vertex under the vertex-deleting tool
constexpr int CURSOR_CROSS_PLUS = 1012;   // cross with a small plus: inserting a vertex
constexpr int CURSOR_CROSS_MINUS = 1013;  // cross with a small minus: deleting a vertex

// Registers the pictures (once per process).
void RegisterMapCursors();
