// WMS descriptions: a text whose root element is "wms" (any letter case) holding the elements
// of a GDAL WMS service description, for example
//   <wms>
//     <Service name="WMS"><Version>1.1.1</Version><ServerUrl>https://host/wms?</ServerUrl>
//       <SRS>EPSG:3301</SRS><ImageFormat>image/png</ImageFormat><Layers>ortho</Layers></Service>
//     <DataWindow><UpperLeftX>300000</UpperLeftX><UpperLeftY>6640000</UpperLeftY>
//       <LowerRightX>760000</LowerRightX><LowerRightY>6370000</LowerRightY>
//       <SizeX>1840000</SizeX><SizeY>1080000</SizeY></DataWindow>
//     <Projection>EPSG:3301</Projection><BandsCount>3</BandsCount>
//   </wms>
// A description whose root is already "GDAL_WMS" is taken as it is.
#pragma once

#include <string>

// True when the text (after leading blanks) begins with "<wms" or "<GDAL_WMS" (any case).
bool IsWmsText(const char* text);

// The GDAL WMS description made from the text: the root renamed to GDAL_WMS, and a request
// time-out of defaultTimeout seconds added when the text sets none. Every server address in it
// must use http or https; a Cache element is dropped (GDAL would write tiles where its Path
// points). Empty, with the reason in *error, when the text cannot be used (texts larger than
// 64 KiB or nested deeper than 16 elements among them).
std::string MakeGdalWmsXml(const char* text, int defaultTimeout, std::string* error);
