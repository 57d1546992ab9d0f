// The committed pictures are what their SVG sources render to, at the lists' sizes and counts.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "ImageStrips.h"

namespace {

// This is empty when TV_IMAGES_DIR is unset, which the first test asserts against.
QString ImagesDir()
{
    return QString::fromLocal8Bit(qgetenv("TV_IMAGES_DIR"));
}

// The share of pixels where a channel differs by more than 8 between two images of one size.
double DifferingShare(const QImage& a, const QImage& b)
{
    // Both images are converted so that pixel() yields comparable straight ARGB values whatever
    // format each file loaded in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            // The largest channel difference counts, alpha included: (10,20,30,255) against
            // (10,29,30,255) gives 9, which is over 8 and so counts.
            const int d =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            differing += d > 8 ? 1 : 0;
        }
    // max(1, …) keeps an empty image from dividing by zero; y is read at x's coordinates, so
    // callers must check the sizes match first.
    return double(differing) / std::max(1, x.width() * x.height());
}

TEST(ImageStrips, CommittedPicturesAreTheRenderedSources)
{
    ASSERT_FALSE(ImagesDir().isEmpty());
    QTemporaryDir out;
    QStringList problems;
    // The fresh copies are rendered from the src subfolder into a temporary folder that is removed
    // when out goes out of scope.
    EXPECT_TRUE(RenderAll(ImagesDir() + QStringLiteral("/src"), out.path(), problems))
        << problems.join('\n').toStdString();
    for (const char* file : {"104-tools.png", "118-selection.png", "105-small.png",
                             "132-splash.png", "103-icon.png"}) {
        const QImage fresh(out.path() + QLatin1Char('/') + QLatin1String(file));
        const QImage kept(ImagesDir() + QLatin1Char('/') + QLatin1String(file));
        ASSERT_FALSE(kept.isNull()) << file << " is missing: build the target 'images'";
        // The sizes are checked before DifferingShare, which reads both images at the first one's
        // coordinates.
        ASSERT_EQ(fresh.size(), kept.size()) << file;
        // Rendering on another machine may round a few edge pixels differently, nothing more.
        EXPECT_LE(DifferingShare(fresh, kept), 0.002)
            << file << " differs from its sources: build the target 'images'";
    }
    // The contact sheet (with its text) is made by the same run.
    const QImage sheet(ImagesDir() + QStringLiteral("/contact-sheet.png"));
    // Only the sheet's size is compared, not its pixels.
    EXPECT_EQ(sheet.size(), QImage(out.path() + QStringLiteral("/contact-sheet.png")).size());
}

TEST(ImageStrips, ListsHaveTheirSizesCountsAndPictures)
{
    const struct {
        const char* file;
        int width, height, count, cx;
        std::vector<int> used;  // indexes the panels use
    } lists[] = {
        {"104-tools.png", 2048, 32, 64, 32, {4,  9,  16, 17, 18, 19, 20, 21, 22, 23, 24, 27,
                                             29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                             42, 44, 45, 46, 47, 48, 49, 50, 54, 59, 63}},
        {"118-selection.png", 512, 32, 16, 32, {0, 1, 2, 5, 8, 11, 14, 15}},
        {"105-small.png", 360, 24, 15, 24, {3, 4, 12, 13}},
    };
    for (const auto& l : lists) {
        const QImage strip(ImagesDir() + QLatin1Char('/') + QLatin1String(l.file));
        // Each expected width is cx * count, for example 64 * 32 = 2048.
        ASSERT_EQ(strip.size(), QSize(l.width, l.height)) << l.file;
        EXPECT_EQ(strip.width() / l.cx, l.count) << l.file;
        for (int i : l.used) {
            // A used picture has something opaque, and leaves its cell's edge free.
            const QImage pic = strip.copy(i * l.cx, 0, l.cx, l.height);
            int opaque = 0;
            for (int y = 0; y < pic.height(); ++y)
                for (int x = 0; x < pic.width(); ++x)
                    opaque += qAlpha(pic.pixel(x, y)) > 128 ? 1 : 0;
            // For 32 x 32 cells, 1024 / 12 = 85 in integer division, so more than 85 pixels must
            // have alpha above 128.
            EXPECT_GT(opaque, l.cx * l.height / 12) << l.file << " picture " << i;
        }
    }
    EXPECT_EQ(QImage(ImagesDir() + QStringLiteral("/132-splash.png")).size(), QSize(500, 300));
    EXPECT_EQ(QImage(ImagesDir() + QStringLiteral("/103-icon.png")).size(), QSize(256, 256));
}

TEST(ImageStrips, BadSourcesAreReported)
{
    QTemporaryDir src;
    QDir(src.path()).mkpath(QStringLiteral("small"));
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(src.path() + QStringLiteral("/small/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QByteArray square = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect "
                              "x='2' y='2' width='20' height='20' fill='#f00'/></svg>";
    // Of the four files, three are bad: index 15 is beyond the small list's count of 15,
    // "name-only" has no index, and "<svg" cannot be read.
    write(QStringLiteral("3-square.svg"), square);
    write(QStringLiteral("15-beyond.svg"), square);
    write(QStringLiteral("name-only.svg"), square);
    write(QStringLiteral("5-broken.svg"), "<svg");
    QStringList problems;
    const QImage strip = RenderStrip(src.path(), kStrips[2], problems);
    EXPECT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    EXPECT_EQ(strip.size(), QSize(360, 24));
    // This is the centre of cell 3 (x = 3*24 + 12 = 84, y = 12), inside the red square drawn from
    // 2 to 22.
    EXPECT_EQ(strip.pixel(3 * 24 + 12, 12), qRgba(255, 0, 0, 255));
    // Cell 5 stays transparent because the broken SVG is skipped.
    EXPECT_EQ(qAlpha(strip.pixel(5 * 24 + 12, 12)), 0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Unless set otherwise, the offscreen platform lets the tests run without a display; the
    // QGuiApplication must exist before any painting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
