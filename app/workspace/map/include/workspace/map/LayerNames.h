// The names of the map layers that the program makes, or looks for by name in a map document.
// Every other file names these layers through the constants here.
#pragma once

// The in-memory layers the map dialog makes at the start and after a map document is opened.
constexpr const char* USER_DRAW_LAYER = "User-Draw";        // the operator's own drawings
constexpr const char* GPS_LOCATION_LAYER = "GPS-Location";  // the GPS position marker
constexpr const char* STAND_INFO_LAYER = "eraldis";         // the stands the service sent

// The GPS track: a line layer of the map document, or one the GPS session makes anew when the
// track is deleted (GpsSession::DeleteTrack).
constexpr const char* GPS_TRACK_LAYER = "GPS-Track";
// The in-memory layer through which an empty track file is written.
constexpr const char* GPS_TRACK_TEMP_LAYER = "GPS-Tracktmp";

// The in-memory layer that shows the work area and its zone.
constexpr const char* WORK_AREA_LAYER = "Work-Area";
// The in-memory layer that a work order's selected objects are copied into for export.
constexpr const char* WORK_ORDER_TEMP_LAYER = "work_temp";

// The standard base layers of the map documents.
// "eraldised" and "zod" are the stand layers whose objects the information panel shows as the
// service's page; the style panel gives them and "teatised" and "kataster" a label column.
constexpr const char* STANDS_LAYER = "eraldised";
constexpr const char* ZOD_LAYER = "zod";
constexpr const char* NOTICES_LAYER = "teatised";
constexpr const char* CADASTRE_LAYER = "kataster";
constexpr const char* SOIL_LAYER = "mullakaart";
constexpr const char* ORTHOPHOTO_LAYER = "ortofoto";
constexpr const char* ROAD_MAP_LAYER = "teedekaart";
constexpr const char* FOREST_ORTHO_LAYER = "metsaorto";
constexpr const char* BASE_MAP_LAYER = "pohikaart";
constexpr const char* BASE_MAP_BW_LAYER = "mvpohikaart";

// The base layers the map's start hides where the document has them.
constexpr const char* BASE_LAYERS[] = {
    STANDS_LAYER,     ZOD_LAYER,      NOTICES_LAYER,      CADASTRE_LAYER, SOIL_LAYER,
    ORTHOPHOTO_LAYER, ROAD_MAP_LAYER, FOREST_ORTHO_LAYER, BASE_MAP_LAYER, BASE_MAP_BW_LAYER,
};
