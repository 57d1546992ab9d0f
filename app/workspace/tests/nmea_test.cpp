/*
 * Checks CNmeaParser on GGA, RMC, GLL, VTG and GSA text: the fix fields it fills, the checksum
 * rule and how void sentences keep earlier values. It also checks CNmeaLineBuffer, which joins
 * split reads into whole lines before they are parsed, and the field and integer helpers the
 * parser uses. The tests build their sentences with Nmea: the bodies are written without '$', and
 * a sentence made by Nmea carries a checksum, as GgaWithChecksum shows. The cases that need no
 * checksum are typed out with '$' and "\r\n".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/Nmea.h"
#include "workspace/gps/Coords.h"
#include "workspace/gps/NmeaParser.h"

namespace {

// Sentence body without the leading '$' or the checksum. Wrapped by Nmea it has a checksum; typed
// with "$" and "\r\n" it has none.
const std::string kGga = "GPGGA,123519,5823.456,N,02443.210,E,1,08,0.9,45.4,M,19.6,M,,";
// 5823.456 is degrees and minutes, 58° 23.456'. It gives 58 + 23.456 / 60 ≈ 58.3909 degrees.
const double kLat = 58 + 23.456 / 60;
const double kLon = 24 + 43.210 / 60;

// Hands the whole text to the parser in one Parse call, with no line buffering in between.
void Feed(CNmeaParser& p, const std::string& text)
{
    p.Parse(CStrW(text.c_str()));
}

std::string Time(const CNmeaParser& p)
{
    // fix.time holds the sentence's hhmmss as hh:mm:ss; for example 123519 becomes 12:35:19.
    return Utf16ToUtf8(p.fix.time);
}

}  // namespace

TEST(Nmea, GgaWithChecksum)
{
    CNmeaParser p;
    Feed(p, Nmea(kGga));
    EXPECT_EQ(Time(p), "12:35:19");
    EXPECT_TRUE(p.fix.valid);
    EXPECT_NEAR(p.fix.latitude, kLat, 1e-12);
    EXPECT_NEAR(p.fix.longitude, kLon, 1e-12);
    EXPECT_EQ(p.fix.satellites, 8);
    EXPECT_DOUBLE_EQ(p.fix.altitude, 45.4);
    // GGA carries no speed or course, so a fresh parser leaves both at zero.
    EXPECT_EQ(p.fix.speed, 0);
    EXPECT_EQ(p.fix.course, 0);
    double x = kLon, y = kLat;
    // Converts in place, with x in as longitude and y in as latitude, so the fix's projected x and
    // y must equal the same conversion.
    GeoToLest97(x, y);
    EXPECT_NEAR(p.fix.x, x, 1e-6);
    EXPECT_NEAR(p.fix.y, y, 1e-6);
    EXPECT_TRUE(p.checksumSeen);
}

TEST(Nmea, ChecksumsRefuse)
{
    std::string bad = Nmea(kGga);
    // A sentence made by Nmea ends with "*HH\r\n", so the third character from the end is the
    // second checksum digit. Flipping it between '0' and '1' always makes it different from what
    // it was.
    char& last = bad[bad.size() - 3];
    last = last == '0' ? '1' : '0';
    CNmeaParser p;
    Feed(p, bad);
    EXPECT_FALSE(p.fix.valid);
    EXPECT_EQ(p.fix.latitude, 0);
    EXPECT_FALSE(p.checksumSeen);

    // Without a checksum a sentence is taken until one with a correct checksum was accepted.
    Feed(p, "$" + kGga + "\r\n");
    EXPECT_TRUE(p.fix.valid);
    Feed(p, Nmea("GPGGA,123520,5900.000,N,02500.000,E,1,08,0.9,45.4,M,19.6,M,,"));
    EXPECT_NEAR(p.fix.latitude, 59, 1e-12);
    // A checksum has now been accepted, so a sentence without one is refused. The fix is marked
    // invalid, but the latitude (59) and the time (12:35:20) from the last accepted sentence stay.
    Feed(p, "$GPGGA,123521,5800.000,N,02600.000,E,1,08,0.9,45.4,M,19.6,M,,\r\n");
    EXPECT_FALSE(p.fix.valid);
    EXPECT_NEAR(p.fix.latitude, 59, 1e-12);
    EXPECT_EQ(Time(p), "12:35:20");
    // Text after the '*' that is not hexadecimal refuses the sentence too.
    Feed(p, "$" + kGga + "*ZZ\r\n");
    EXPECT_FALSE(p.fix.valid);
    // Starting again forgets it.
    p.Clear();
    Feed(p, "$GPGGA,123521,5800.000,N,02600.000,E,1,08,0.9,45.4,M,19.6,M,,\r\n");
    EXPECT_TRUE(p.fix.valid);
}

TEST(Nmea, SentenceTable)
{
    // One row per input, each parsed by a fresh parser. The rows give the fix's expected validity,
    // position, speed in km/h, course and time text.
    struct Case {
        const char* what;
        std::string input;
        bool valid;
        double lat, lon, speed, course;
        const char* time;
    } cases[] = {
        {"RMC", Nmea("GPRMC,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E"), true, kLat,
         kLon, 18.52, 84.4, "08:18:36"},
        {"RMC lower case type",
         Nmea("gnrmc,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E"), true, kLat, kLon,
         18.52, 84.4, "08:18:36"},
        {"RMC void", Nmea("GPRMC,081836,V,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E"), false,
         0, 0, 0, 0, "08:18:36"},
        {"southern and western",
         Nmea("GPRMC,225446,A,4916.45,S,12311.12,W,000.5,054.7,191194,020.3,E"), true,
         -(49 + 16.45 / 60), -(123 + 11.12 / 60), 0.926, 54.7, "22:54:46"},
        {"GGA south west", Nmea("GNGGA,123519,3351.500,S,07040.200,W,1,05,1.5,520.0,M,,,,"), true,
         -(33 + 51.5 / 60), -(70 + 40.2 / 60), 0, 0, "12:35:19"},
        {"GLL", Nmea("GLGLL,5823.456,N,02443.210,E,101010.00,A,A"), true, kLat, kLon, 0, 0,
         "10:10:10"},
        {"GLL void", Nmea("GPGLL,5823.456,N,02443.210,E,101010.00,V,N"), false, 0, 0, 0, 0,
         "10:10:10"},
        {"GGA no fix", Nmea("GPGGA,123519,,,,,0,00,99.9,,M,,M,,"), false, 0, 0, 0, 0, "12:35:19"},
        {"missing position", Nmea("GPRMC,123519,A,,,,,,,,,"), true, 0, 0, 0, 0, "12:35:19"},
        {"degrees as they are", Nmea("GPRMC,123519,A,45.5,N,24.25,E,,,,,"), true, 45.5, 24.25, 0, 0,
         "12:35:19"},
        {"degrees and minutes", Nmea("GPRMC,123519,A,4530.0,N,02415.0,E,,,,,"), true, 45.5, 24.25,
         0, 0, "12:35:19"},
        {"other sentences ignored",
         Nmea("GPZDA,201530.00,04,07,2002,00,00") + Nmea("GPGSV,3,1,11,03,03,111,00"), false, 0, 0,
         0, 0, ""},
        {"glued without line ends",
         NmeaGlued("GPGGA,123519,5823.456,N,02443.210,E,1,08,0.9,45.4,M,19.6,M,,") +
             Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"),
         true, kLat, kLon, 10.2, 54.7, "12:35:19"},
        {"void after valid in one batch",
         Nmea("GPGGA,123519,5823.456,N,02443.210,E,1,08,0.9,45.4,M,19.6,M,,") +
             Nmea("GPRMC,123519,V,5900.000,N,02500.000,E,1.0,1.0,130998,,"),
         true, 59, 25, 1.852, 1, "12:35:19"},
        {"two dollars end the batch", "$$" + Nmea(kGga), false, 0, 0, 0, 0, ""},
        {"a lone dollar", "$", false, 0, 0, 0, 0, ""},
        {"empty", "", false, 0, 0, 0, 0, ""},
        {"noise", "\x01\x02garbage,,**\r\n$*\r\n$GP", false, 0, 0, 0, 0, ""},
    };
    // Worked rows: RMC's 10.0 knots expect 10 × 1.852 = 18.52 km/h. Both 4530.0 and 45.5 expect
    // 45.5 degrees. In the void-after-valid batch the expected fix is valid with the RMC's 59, 25
    // and 1.852.
    for (const Case& c : cases) {
        CNmeaParser p;
        Feed(p, c.input);
        EXPECT_EQ(p.fix.valid, c.valid) << c.what;
        EXPECT_NEAR(p.fix.latitude, c.lat, 1e-9) << c.what;
        EXPECT_NEAR(p.fix.longitude, c.lon, 1e-9) << c.what;
        EXPECT_NEAR(p.fix.speed, c.speed, 1e-9) << c.what;
        EXPECT_NEAR(p.fix.course, c.course, 1e-9) << c.what;
        EXPECT_EQ(Time(p), c.time) << c.what;
    }
}

TEST(Nmea, VoidKeepsThePreviousPosition)
{
    CNmeaParser p;
    Feed(p, Nmea("GPRMC,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E"));
    ASSERT_TRUE(p.fix.valid);
    const double x = p.fix.x;
    // A void RMC marks the fix invalid and updates the time, but leaves the latitude and the
    // projected x of the earlier fix.
    Feed(p, Nmea("GPRMC,081837,V,5900.000,N,02500.000,E,0.0,0.0,130998,011.3,E"));
    EXPECT_FALSE(p.fix.valid);
    EXPECT_NEAR(p.fix.latitude, kLat, 1e-12);
    EXPECT_EQ(p.fix.x, x);
    EXPECT_EQ(Time(p), "08:18:37");
    EXPECT_NEAR(p.fix.speed, 18.52, 1e-12);  // a zero reading keeps the previous value
}

TEST(Nmea, VtgSpeedsWinOnceSeen)
{
    CNmeaParser p;
    const std::string rmc = Nmea("GPRMC,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E");
    Feed(p, rmc);
    EXPECT_NEAR(p.fix.speed, 18.52, 1e-12);
    // VTG's km/h field (10.2) and true course (54.7) replace RMC's values.
    Feed(p, Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"));
    EXPECT_TRUE(p.vtgSeen);
    EXPECT_NEAR(p.fix.speed, 10.2, 1e-12);
    EXPECT_NEAR(p.fix.course, 54.7, 1e-12);
    // After a VTG has been seen, the RMC's speed and course no longer overwrite the fix.
    Feed(p, rmc);
    EXPECT_NEAR(p.fix.speed, 10.2, 1e-12);
    EXPECT_NEAR(p.fix.course, 54.7, 1e-12);
}

TEST(Nmea, GsaAccuracy)
{
    CNmeaParser p;
    // Accuracy is the PDOP field truncated to an integer: 1.8 gives 1 and 12.7 gives 12.
    Feed(p, Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,1.8,1.0,1.5"));
    EXPECT_EQ(p.fix.accuracy, 1);
    Feed(p, Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,0.9,0.5,0.7"));
    EXPECT_EQ(p.fix.accuracy, 1);  // truncated to 0: the previous value stays
    Feed(p, Nmea("GNGSA,A,3,04,05,,09,12,,,24,,,,,12.7,1.0,1.5"));
    EXPECT_EQ(p.fix.accuracy, 12);
}

TEST(Nmea, Fields)
{
    // '*' ends a field like a comma does: field 8 is "x" and field 9 is "47". A field starting
    // with a number gives that number ("12.5abc" gives 12.5). Text, empty fields and indexes past
    // the end give 0.
    const std::u16string s = u"GPRMC,123519,A,V,12.5abc,abc,-3.25,,x*47";
    struct Case {
        int index;
        double want;
    } cases[] = {{1, 123519}, {2, 1}, {3, 0},  {4, 12.5}, {5, 0}, {6, -3.25},
                 {7, 0},      {8, 0}, {9, 47}, {10, 0},   {40, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NmeaField(s, c.index), c.want) << c.index;
    EXPECT_EQ(NmeaFieldText(s, 0), u"GPRMC");
    // Neither "inf", "nan" nor hexadecimal is read as a number, and "1e5" gives only its leading
    // 1.
    EXPECT_EQ(NmeaField(u"X,inf,nan,0x10,1e5", 1), 0);
    EXPECT_EQ(NmeaField(u"X,inf,nan,0x10,1e5", 2), 0);
    EXPECT_EQ(NmeaField(u"X,inf,nan,0x10,1e5", 3), 0);
    EXPECT_EQ(NmeaField(u"X,inf,nan,0x10,1e5", 4), 1);
}

TEST(NmeaLines, SplitReadsAreJoined)
{
    // A read that ends inside a sentence: before any checksum was seen the parser would take
    // the half sentence, with a longitude of 24 degrees instead of 24 degrees 43 minutes.
    const std::string rmc = Nmea("GPRMC,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E");
    const std::string noSum = "$GPRMC,081836,A,5823.456,N,02443.210,E,10.0,84.4,130998,011.3,E\r\n";
    // Cuts the input just after "024" inside the longitude field, so the first read ends halfway
    // through the sentence.
    const size_t cut = noSum.find("024") + 3;

    CNmeaParser p;
    CNmeaLineBuffer lines;
    p.Parse(lines.Take(noSum.data(), cut));
    EXPECT_FALSE(p.fix.valid);  // nothing complete yet
    EXPECT_EQ(p.fix.longitude, 0);
    // The unfinished bytes are held back in the buffer rather than passed to the parser.
    EXPECT_EQ(lines.Pending(), cut);
    p.Parse(lines.Take(noSum.data() + cut, noSum.size() - cut));
    EXPECT_TRUE(p.fix.valid);
    EXPECT_NEAR(p.fix.longitude, kLon, 1e-12);
    EXPECT_EQ(lines.Pending(), 0u);

    // Byte by byte, two sentences glued in one stream.
    CNmeaParser q;
    CNmeaLineBuffer l2;
    // A stray byte and text come before the two sentences, and the loop feeds the stream one byte
    // at a time.
    const std::string stream = "\xFFnoise" + rmc + Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
    int validSeen = 0;
    for (char ch : stream) {
        q.Parse(l2.Take(&ch, 1));
        // Counts the steps after which the fix was valid; at least one must be.
        validSeen += q.fix.valid;
    }
    EXPECT_NEAR(q.fix.latitude, kLat, 1e-12);
    EXPECT_NEAR(q.fix.speed, 10.2, 1e-12);
    EXPECT_TRUE(q.vtgSeen);
    EXPECT_GT(validSeen, 0);

    // Endless noise without a line end does not pile up.
    CNmeaLineBuffer l3;
    // Two reads of 700 bytes with no line end, 1400 in all, must leave at most 1020 bytes pending.
    const std::string junk(700, 'x');
    l3.Take(junk.data(), junk.size());
    l3.Take(junk.data(), junk.size());
    EXPECT_LE(l3.Pending(), 1020u);
    // A zero byte does not hide the sentences after it.
    CNmeaParser r;
    CNmeaLineBuffer l4;
    // The zero byte and a line end come before the sentence.
    const std::string withZero = std::string("\0\r\n", 3) + rmc;
    r.Parse(l4.Take(withZero.data(), withZero.size()));
    EXPECT_TRUE(r.fix.valid);
}

TEST(Nmea, FieldsTooLargeForAnIntAreHeldToItsRange)
{
    CNmeaParser p;
    // Out-of-range values are held at the int limits: 99999999999 becomes INT_MAX, a 301-digit
    // PDOP becomes INT_MAX, and -99999999999 becomes INT_MIN.
    Feed(p, Nmea("GPGGA,123519,5823.456,N,02443.210,E,1,99999999999,0.9,45.4,M,19.6,M,,"));
    EXPECT_EQ(p.fix.satellites, 2147483647);
    // A PDOP of 1e300, written out in digits as a receiver would.
    Feed(p, Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,," + ("1" + std::string(300, '0')) + ",1.0,1.5"));
    EXPECT_EQ(p.fix.accuracy, 2147483647);
    Feed(p, Nmea("GPGGA,123519,5823.456,N,02443.210,E,1,-99999999999,0.9,45.4,M,19.6,M,,"));
    EXPECT_EQ(p.fix.satellites, -2147483647 - 1);
}

TEST(Nmea, TruncationToInt)
{
    struct Case {
        double value;
        int result;
    };
    // TruncToInt truncates toward zero (1.9 gives 1, -1.9 gives -1), holds values outside the int
    // range to its limits, and turns NaN into 0.
    for (const Case c :
         {Case{0, 0}, Case{1.9, 1}, Case{-1.9, -1}, Case{2147483646.9, 2147483646},
          Case{2147483647.0, 2147483647}, Case{1e300, 2147483647}, Case{-1e300, -2147483647 - 1},
          Case{HUGE_VAL, 2147483647}, Case{std::nan(""), 0}}) {
        EXPECT_EQ(TruncToInt(c.value), c.result) << c.value;
    }
}
