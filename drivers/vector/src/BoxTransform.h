// Boxes carried from one coordinate system into another.
#pragma once

class OGRCoordinateTransformation;

namespace ormidal {

struct Box {
    double minX, minY, maxX, maxY;
};

// A box of the target system that holds the image of `box` (source system). The four sides
// are followed in `segments` steps each and, with `innerLines` > 0, as many lines across the
// box in either direction, since a side of one system is curved in the other and the image's
// widest points need not lie on it. Points that cannot be transformed (a pole of a conic
// projection) are passed over; the result is widened by how far the curves bend between two
// samples. In a geographic target, a pole whose point (carried back by `back`, the inverse of
// `t`, when given) lies in the box is part of the image (with every longitude), however far
// the samples stay from it. False when no point could be
// transformed (`box` is then unchanged).
bool TransformBox(OGRCoordinateTransformation* t, OGRCoordinateTransformation* back, int segments,
                  int innerLines, Box& box);

}  // namespace ormidal
