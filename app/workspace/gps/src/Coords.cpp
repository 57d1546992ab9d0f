/*
 * Converts coordinates between WGS84 degrees, the L-EST97 grid (named EST92 here) and WGS84
 * Mercator metres, and measures the ellipsoidal distance between two WGS84 points. ConvertCoords
 * folds both system names to one spelling and dispatches to the in-place converters. EST92 to
 * Mercator runs through geographic degrees first. Each converter takes x as longitude or easting
 * and y as latitude or northing, and overwrites both.
 */
#include "workspace/gps/Coords.h"

#include <cctype>
#include <cmath>
#include <string>

namespace {

const double kDegToRad = 0.017453292519943295;
const double kPi = 3.141592653589793;
const double kRadToDeg = 180 / kPi;

// L-EST97: Lambert conformal conic on GRS80.
const double kE = 0.0818191910428158;
const double kN = 0.85417585805;
const double kInvN = 1.1707191096256249;
const double kAF = 11473298.038384842;
const double kRho0 = 4020205.479;
const double kLambda0 = 0.41887902047863906;
const double kFalseEasting = 500000;
const double kFalseNorthing = 6375000;

// Mercator on WGS84.
const double kMercA = 6378137;
const double kMercE = 0.0818191908426215;
const double kMercHalfE = 0.04090959542131075;

// Vincenty on WGS84.
const double kB = 6356752.3142;
const double kF = 0.0033528106647474805;
const double kOneMinusF = 0.9966471893352525;
const double kA2MinusB2 = 272331606681.9453;
const double kB2 = 40408299984087.055;
const double kFOver16 = 0.00020955066654671753;

// Upper case, surrounding white space removed, and the grid and WGS84 aliases folded.
std::string canonical(std::string_view name)
{
    // Trims white space from both ends; a name of only spaces becomes the empty string.
    size_t b = 0, e = name.size();
    while (b < e && std::isspace(static_cast<unsigned char>(name[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(name[e - 1])))
        --e;
    std::string s(name.substr(b, e - b));
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Any other name stays as given, only upper-cased, so " mercwgs " matches "MERCWGS".
    if (s == "LEST92" || s == "L-EST92" || s == "EST97" || s == "L-EST97")
        return "EST92";
    if (s == "WGS-84")
        return "WGS84";
    return s;
}

}  // namespace

// Takes degrees and gives grid metres. At the longitude of kLambda0, theta is 0, so x comes out as
// exactly kFalseEasting and y as kRho0 - rho + kFalseNorthing.
void GeoToLest97(double& x, double& y)
{
    const double theta = (x * kPi / 180 - kLambda0) * kN;
    const double s = std::sin(y * kPi / 180);
    const double es = kE * s;
    // Raising to 0.5 takes the square root. At latitude 90 the sine is 1, so t and rho are 0 and
    // the point maps onto the cone's apex.
    const double t = std::pow(std::pow((1 + es) / (1 - es), kE) * (1 - s) / (1 + s), 0.5);
    const double rho = std::pow(t, kN) * kAF;
    x = rho * std::sin(theta) + kFalseEasting;
    y = kRho0 - rho * std::cos(theta) + kFalseNorthing;
}

// The inverse of GeoToLest97. It recovers rho and the conformal latitude chi from the grid
// offsets, then turns chi into the geodetic latitude with a sine series.
void Lest97ToGeo(double& x, double& y)
{
    const double dx = x - kFalseEasting;
    const double dy = kRho0 - (y - kFalseNorthing);
    const double rho = std::pow(dx * dx + dy * dy, 0.5);
    const double t = std::pow(rho / kAF, kInvN);
    const double chi = kPi / 2 - 2 * std::atan(t);
    const double lon = (std::atan(dx / dy) / kN + kLambda0) * kRadToDeg;
    const double e4 = std::pow(kE, 4), e6 = std::pow(kE, 6), e8 = std::pow(kE, 8);
    // These are the coefficients of the chi-to-latitude series, built from powers of kE.
    const double b2 = 0.003356526412261023 + e6 / 12 + 13 * e8 / 360;
    const double b4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    const double b6 = 7 * e6 / 120 + 81 * e8 / 1120;
    const double lat =
        chi + b2 * std::sin(2 * chi) + b4 * std::sin(4 * chi) + b6 * std::sin(6 * chi);
    x = lon;
    y = lat * kRadToDeg;
}

// x becomes arc length along the equator, so one degree of longitude gives about 111319.49 m. At
// latitude 0, tan(π/4) is 1 and es is 0, so y is 0.
void GeoToMercator(double& x, double& y)
{
    const double lat = y * kPi / 180;
    const double es = kMercE * std::sin(lat);
    const double my =
        std::log(std::tan(lat * 0.5 + kPi / 4) * std::pow((1 - es) / (1 + es), kMercHalfE)) *
        kMercA;
    x = x * kPi / 180 * kMercA;
    y = my;
}

// Answers true when converted, or when both names fold to the same text, even an unknown one; then
// x and y are untouched. Any other pair, such as MERCWGS to WGS84, answers false and changes
// nothing.
bool ConvertCoords(double& x, double& y, std::string_view source, std::string_view target)
{
    const std::string to = canonical(target);
    const std::string from = canonical(source);
    if (from == to)
        return true;
    if (from == "WGS84" && to == "EST92") {
        GeoToLest97(x, y);
        return true;
    }
    if (from == "EST92" && to == "WGS84") {
        Lest97ToGeo(x, y);
        return true;
    }
    if (from == "WGS84" && to == "MERCWGS") {
        GeoToMercator(x, y);
        return true;
    }
    if (from == "EST92" && to == "MERCWGS") {
        Lest97ToGeo(x, y);
        GeoToMercator(x, y);
        return true;
    }
    return false;
}

// Takes degrees and answers metres. Coincident points give 0 through the sinSigma test. -1 means
// lambda did not settle within 19 passes, because the counter starts at 20 and is decremented
// before each pass.
double GeodesicDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double L = (lon2 - lon1) * kDegToRad;
    const double U1 = std::atan(kOneMinusF * std::tan(lat1 * kDegToRad));
    const double U2 = std::atan(kOneMinusF * std::tan(lat2 * kDegToRad));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    // lambdaP starts at 2π so that the first pass always runs.
    double lambda = L, lambdaP = 2 * kPi;
    int iterations = 20;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    while (std::fabs(lambda - lambdaP) > 1e-12) {
        if (--iterations == 0)
            return -1;
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double a = cosU2 * sinLambda;
        const double b = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::pow(a * a + b * b, 0.5);
        if (sinSigma == 0)
            return 0;
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        // Both points on the equator: the geodesic runs along it and this term is 0 (the
        // quotient below would be 0/0).
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = kFOver16 * cos2Alpha * (4 + kF * (4 - 3 * cos2Alpha));
        lambdaP = lambda;
        lambda =
            L + (1 - C) * kF * sinAlpha *
                    (sigma + C * sinSigma *
                                 (cos2SigmaM + C * cosSigma * (2 * cos2SigmaM * cos2SigmaM - 1)));
    }
    // Once lambda has settled, u2, A and B give the ellipsoid's correction deltaSigma to the
    // angular distance sigma. The result is then scaled by the semi-minor axis kB.
    const double u2 = cos2Alpha * kA2MinusB2 / kB2;
    const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
    const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (2 * cos2SigmaM * cos2SigmaM - 1) -
                           B / 6 * cos2SigmaM * (4 * sinSigma * sinSigma - 3) *
                               (4 * cos2SigmaM * cos2SigmaM - 3)));
    return kB * A * (sigma - deltaSigma);
}
