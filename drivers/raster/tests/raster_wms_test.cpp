// WMS descriptions: the view is fetched from a WMS server on 127.0.0.1 inside the test.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "raster_fixtures.h"
#include "testing/TestHttpServer.h"

namespace {

// The server's map: red west of x = 1500, blue east of it; green 100 north of y = 1600.
Rgba MapColour(double x, double y)
{
    // Each map point gets red 200 west of x = 1500, else blue 200, plus green 100 north of y =
    // 1600, always with alpha 255: (1200, 1800) gives {200, 100, 0, 255} and (1700, 1300) gives
    // {0, 0, 200, 255}.
    return Rgba{static_cast<uint8_t>(x < 1500 ? 200 : 0), static_cast<uint8_t>(y > 1600 ? 100 : 0),
                static_cast<uint8_t>(x < 1500 ? 0 : 200), 255};
}

// A PNG of the map for the request's BBOX, WIDTH and HEIGHT, made with GDAL.
std::string RenderGetMap(const std::string& query)
{
    // Values sscanf cannot parse stay 0, so a missing or garbled BBOX gives an empty box rather
    // than unset memory.
    double bbox[4] = {0, 0, 0, 0};
    std::string b = QueryParam(query, "BBOX");
    std::sscanf(b.c_str(), "%lf,%lf,%lf,%lf", &bbox[0], &bbox[1], &bbox[2], &bbox[3]);
    // atoi gives 0 for a missing WIDTH or HEIGHT, which the check below turns into an empty reply.
    int w = std::atoi(QueryParam(query, "WIDTH").c_str());
    int h = std::atoi(QueryParam(query, "HEIGHT").c_str());
    // The 4096 cap bounds the buffer at 16 MiB per plane; an empty body is the failure reply.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return std::string();
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 3, GDT_Byte, nullptr);
    std::vector<uint8_t> plane(static_cast<size_t>(w) * h);
    for (int band = 0; band < 3; ++band) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // Pixel centres: with BBOX 1000..2000 and WIDTH 100, column 0 samples x = 1005 and
                // column 99 samples x = 1995.
                double x = bbox[0] + (c + 0.5) * (bbox[2] - bbox[0]) / w;
                // Rows run from the top of the box down, so with 1200..2000 and HEIGHT 80, row 0
                // samples y = 1995.
                double y = bbox[3] - (r + 0.5) * (bbox[3] - bbox[1]) / h;
                // Only the first three colour entries are written; the PNG has no alpha band.
                plane[static_cast<size_t>(r) * w + c] = MapColour(x, y)[band];
            }
        if (GDALRasterIO(GDALGetRasterBand(mem, band + 1), GF_Write, 0, 0, w, h, plane.data(), w, h,
                         GDT_Byte, 0, 0) != CE_None) {
            // The MEM dataset is closed on this path as on the success path.
            GDALClose(mem);
            return std::string();
        }
    }
    // The counter gives each reply its own in-memory file name, distinct from every earlier one.
    static int counter = 0;
    std::string name = "/vsimem/wms-reply-" + std::to_string(++counter) + ".png";
    GDALDatasetH png = GDALCreateCopy(GDALGetDriverByName("PNG"), name.c_str(), mem, FALSE, nullptr,
                                      nullptr, nullptr);
    GDALClose(mem);
    if (!png)
        return std::string();
    GDALClose(png);
    vsi_l_offset size = 0;
    // With TRUE, GDAL hands over the buffer and unlinks the in-memory file, so CPLFree is the only
    // release needed.
    GByte* data = VSIGetMemFileBuffer(name.c_str(), &size, TRUE);
    std::string body(reinterpret_cast<char*>(data), static_cast<size_t>(size));
    CPLFree(data);
    return body;
}

// The data window spans 1000 map units over 10000 pixels and 800 over 8000, so one image pixel is
// 0.1 unit; `extra` goes just before the closing tag.
std::string WmsText(const std::string& serverUrl, const char* extra = "")
{
    return "<wms>\n"
           "  <Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>" +
           serverUrl +
           "</ServerUrl><SRS>EPSG:3301</SRS><ImageFormat>image/png</ImageFormat>"
           "<Layers>ortho</Layers></Service>\n"
           "  <DataWindow><UpperLeftX>1000</UpperLeftX><UpperLeftY>2000</UpperLeftY>"
           "<LowerRightX>2000</LowerRightX><LowerRightY>1200</LowerRightY>"
           "<SizeX>10000</SizeX><SizeY>8000</SizeY></DataWindow>\n"
           "  <Projection>EPSG:3301</Projection><BandsCount>3</BandsCount>"
           "<BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY>" +
           std::string(extra) + "\n</wms>\n";
}

// Repeat gives `text` `times` times over; zero or a negative count gives an empty string.
std::string Repeat(const char* text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Each test gets a fresh RasterObject from the fixture.
class RasterWmsTest : public ::testing::Test {
protected:
    RasterObject raster;
};

TEST_F(RasterWmsTest, ViewIsFetchedFromTheServer)
{
    TestHttpServer server([](const TestHttpRequest& req) {
        TestHttpReply reply;
        // Requests other than GetMap get 404, so any such request makes the view fail.
        if (QueryParam(req.query, "REQUEST") == "GetMap") {
            reply.contentType = "image/png";
            reply.body = RenderGetMap(req.query);
        } else {
            reply.status = 404;
        }
        return reply;
    });
    ASSERT_TRUE(server.Ok());
    std::string text = WmsText(server.BaseUrl() + "/wms?");
    ASSERT_EQ(raster->SetMapSRS("EPSG:3301"), TRUE);
    ASSERT_EQ(raster->Open(text.c_str()), 1);
    // The name kept for a WMS source is the full description text passed to Open.
    EXPECT_STREQ(raster->GetName(), text.c_str());
    EXPECT_NE(raster->GetSourceKind(), 0);
    EXPECT_EQ(raster->GetImageWidth(), 10000);
    EXPECT_EQ(raster->GetImageHeight(), 8000);
    CGeoRect e = raster->GetExtent();
    EXPECT_NEAR(e[0], 1000, 1e-6);
    EXPECT_NEAR(e[1], 2000, 1e-6);
    EXPECT_NEAR(e[2], 2000, 1e-6);
    EXPECT_NEAR(e[3], 1200, 1e-6);
    EXPECT_EQ(server.RequestCount(), 0u);  // opening fetches nothing

    // A view is a map box and its output size; the last one reaches 200 units beyond the image's
    // west and south edges.
    struct View {
        double minX, minY, maxX, maxY;
        int w, h;
    } views[] = {{1000, 1200, 2000, 2000, 100, 80},  // the whole image
                 {1000, 1200, 2000, 2000, 50, 40},   // zoomed out
                 {1300, 1500, 1700, 1800, 80, 60},   // inside, zoomed in
                 {800, 1000, 1800, 1800, 100, 80}};  // across the bottom-left corner
    for (const View& v : views) {
        SCOPED_TRACE(std::to_string(v.minX) + "," + std::to_string(v.w));
        ASSERT_EQ(raster->SetImageExtent(v.minX, v.minY, v.maxX, v.maxY, v.w, v.h), 1);
        uint8_t* planes;
        int x, y, w, h;
        // The reply gives the covered window of the view (x, y, w, h) and w*h bytes per plane,
        // planes one after another.
        ASSERT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 1);
        // Map units per view pixel: the first view gives 1000 / 100 = 10.
        double sx = (v.maxX - v.minX) / v.w, sy = (v.maxY - v.minY) / v.h;
        size_t plane = static_cast<size_t>(w) * h;
        int checked = 0;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                // In the last view the image starts 200 units east of 800, so x is 20 and column 0
                // lies at 800 + 20.5 * 10 = 1005.
                double mx = v.minX + (x + col + 0.5) * sx;
                // y counts rows up from the view's bottom edge: in the last view the image fills
                // the top 60 of 80 rows, so y = 20 and row 0 lies at 1800 - 0.5 * 10 = 1795.
                double my = v.maxY - (v.h - y - h + row + 0.5) * sy;
                // No returned pixel may lie outside the image's 1000..2000 by 1200..2000 extent.
                ASSERT_TRUE(mx >= 1000 && mx <= 2000 && my >= 1200 && my <= 2000);
                // Away from the colour borders, where resampling may pick either side.
                if (std::abs(mx - 1500) < 25 || std::abs(my - 1600) < 25)
                    continue;
                Rgba want = MapColour(mx, my);
                // Four planes are compared, the fourth with MapColour's alpha of 255.
                for (int p = 0; p < 4; ++p)
                    ASSERT_EQ(planes[p * plane + row * w + col], want[p])
                        << col << "," << row << " plane " << p;
                ++checked;
            }
        // At least one pixel per view must have been compared, so the loop cannot pass on an empty
        // window.
        EXPECT_GT(checked, 0);
    }

    // The server was asked for the view at about the view's resolution (10 and more map
    // units per pixel), never for the 0.1-unit pixels of the whole image.
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // Four views are served with at most 16 requests in all.
    EXPECT_LE(requests.size(), 16u);
    for (const TestHttpRequest& r : requests) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(r.path, "/wms");
        EXPECT_EQ(QueryParam(r.query, "REQUEST"), "GetMap");
        EXPECT_EQ(QueryParam(r.query, "LAYERS"), "ortho");
        EXPECT_EQ(QueryParam(r.query, "SRS"), "EPSG:3301");
        double b[4] = {0, 0, 0, 0};
        ASSERT_EQ(std::sscanf(QueryParam(r.query, "BBOX").c_str(), "%lf,%lf,%lf,%lf", &b[0], &b[1],
                              &b[2], &b[3]),
                  4);
        int width = std::atoi(QueryParam(r.query, "WIDTH").c_str());
        ASSERT_GT(width, 0);
        // At least one map unit per requested pixel, ten times the image's own 0.1.
        EXPECT_GE((b[2] - b[0]) / width, 1.0);
    }
}

// A description's cache element is dropped: GDAL writes no tiles where its Path points.
TEST_F(RasterWmsTest, TheDescriptionsCachePathIsNotUsed)
{
    // Every request, whatever its path, gets a rendered map.
    TestHttpServer server([](const TestHttpRequest& req) {
        TestHttpReply reply;
        reply.contentType = "image/png";
        reply.body = RenderGetMap(req.query);
        return reply;
    });
    ASSERT_TRUE(server.Ok());
    TempFolder dir;
    const std::string cache = dir.File("elsewhere");
    std::string text =
        WmsText(server.BaseUrl() + "/wms?", ("<Cache><Path>" + cache + "</Path></Cache>").c_str());
    ASSERT_EQ(raster->SetMapSRS("EPSG:3301"), TRUE);
    ASSERT_EQ(raster->Open(text.c_str()), 1);
    ASSERT_EQ(raster->SetImageExtent(1000, 1200, 2000, 2000, 100, 80), 1);
    uint8_t* planes;
    int x, y, w, h;
    ASSERT_EQ(raster->GetViewImage(&planes, &x, &y, &w, &h), 1);
    EXPECT_GT(server.RequestCount(), 0u);
    // The folder named in the description's cache element must not have been created.
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(RasterWmsTest, ServerFailuresGiveNoImageAndAreLogged)
{
    // "/broken" answers 500; every other path answers with an OGC service exception instead of an
    // image.
    TestHttpServer server([](const TestHttpRequest& req) {
        TestHttpReply reply;
        if (req.path == "/broken") {
            reply.status = 500;
            reply.body = "server trouble";
        } else {
            reply.contentType = "application/vnd.ogc.se_xml";
            reply.body = "<ServiceExceptionReport><ServiceException>Layer not defined"
                         "</ServiceException></ServiceExceptionReport>";
        }
        return reply;
    });
    ASSERT_TRUE(server.Ok());
    for (const char* path : {"/broken?", "/exception?"}) {
        SCOPED_TRACE(path);
        std::string text = WmsText(server.BaseUrl() + path);
        ASSERT_EQ(raster->Open(text.c_str()), 1);
        // A failed read of the WMS image makes SetImageExtent return 0.
        EXPECT_EQ(raster->SetImageExtent(1000, 1200, 2000, 2000, 100, 80), 0);
        // Planes start non-null, so the check below shows that GetViewImage sets them to null when
        // there is no image.
        uint8_t* planes = reinterpret_cast<uint8_t*>(1);
        // Null outputs for x, y, w and h are accepted.
        EXPECT_EQ(raster->GetViewImage(&planes, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(planes, nullptr);
    }
    EXPECT_NE(ReadLibraryLog().find("SetImageExtent: reading the WMS image failed"),
              std::string::npos);
}

TEST_F(RasterWmsTest, SilentServerEndsWithinTheTimeOut)
{
    TestHttpServer server([](const TestHttpRequest&) {
        TestHttpReply reply;
        // A silent reply sends nothing, so the client can only end by its own timeout.
        reply.silent = true;
        return reply;
    });
    ASSERT_TRUE(server.Ok());
    // A one-second timeout, checked below with a bound of 15 s that leaves room for retries and a
    // slow machine.
    std::string text = WmsText(server.BaseUrl() + "/wms?", "<Timeout>1</Timeout>");
    ASSERT_EQ(raster->Open(text.c_str()), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(raster->SetImageExtent(1000, 1200, 2000, 2000, 100, 80), 0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 15.0);
    EXPECT_GE(server.RequestCount(), 1u);
}

TEST_F(RasterWmsTest, DescriptionsThatCannotBeUsedAreRefused)
{
    // Each case pairs a description with a fragment its refusal must write to the library log.
    struct Case {
        std::string text;
        const char* logged;
    } cases[] = {
        {WmsText("file:///etc/"), "only http and https"},
        {WmsText("ftp://127.0.0.1/wms?"), "only http and https"},
        {"<wms><Service name=\"WMS\">", "not well-formed"},
        {"<wms>\n<DataWindow/></wms>", "no Service element"},
        {"<WMS>\n<Service "
         "name=\"WMS\"><ServerUrl>http://127.0.0.1:1/x?</ServerUrl></Service></WMS>",
         "Open WMS failed"},
        // 70 KB nested 10 000 deep (GDAL rewrote it into 200 MB), and a small one 20 deep.
        {WmsText("http://127.0.0.1:1/x?", (Repeat("<a>", 10000) + Repeat("</a>", 10000)).c_str()),
         "larger than any WMS description"},
        {WmsText("http://127.0.0.1:1/x?", (Repeat("<a>", 20) + Repeat("</a>", 20)).c_str()),
         "nested deeper than any WMS description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused description leaves no source open and no name set.
        EXPECT_EQ(raster->Open(c.text.c_str()), 0);
        EXPECT_EQ(raster->GetName(), nullptr);
        EXPECT_NE(ReadLibraryLog().find(c.logged), std::string::npos);
    }
}

}  // namespace
