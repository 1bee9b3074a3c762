#include "core/printing/mono_bitmap.h"

#include "bytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using qv::MonoBitmap;
using qv::test::bytesOf;

namespace {

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(QUENVIRA_TEST_DATA_DIR "/printing/") + name);
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name.toStdString();
    return f.readAll();
}

bool dot(const MonoBitmap& m, int x, int y) {
    return (static_cast<unsigned char>(m.bits().at(m.bytesPerRow() * y + x / 8)) & (0x80 >> (x % 8))) != 0;
}

}  // namespace

TEST(MonoBitmapFromPng, MidGreyThreshold) {
    const auto m = MonoBitmap::fromPng(fixture("grey_mid.png"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->width(), 2);
    EXPECT_EQ(m->height(), 1);
    EXPECT_EQ(m->bits(), bytesOf({0x40}));  // 128 stays white, 127 turns black
}

TEST(MonoBitmapFromPng, AlphaIsLaidOverWhitePaper) {
    const auto m = MonoBitmap::fromPng(fixture("rgba_transparency.png"));
    ASSERT_TRUE(m);
    // transparent black: white; opaque black: black; opaque white: white; half-transparent black
    // (alpha 128: 1 - 128/255 < 0.5): black.
    EXPECT_EQ(m->bits(), bytesOf({0x50}));
}

TEST(MonoBitmapFromPng, RowsAreWholeBytesMostSignificantBitFirst) {
    const auto m = MonoBitmap::fromPng(fixture("wide10.png"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bytesPerRow(), 2);
    EXPECT_EQ(m->bits(), bytesOf({0x00, 0x40, 0x00, 0x00}));  // dot 9 of row 0 = bit 64 of byte 1
}

TEST(MonoBitmapFromPng, PaletteTransparencyInterlacingAndSixteenBits) {
    const auto pal = MonoBitmap::fromPng(fixture("palette_trns.png"));
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->bits(), bytesOf({0x40}));

    const auto chequer = MonoBitmap::fromPng(fixture("interlaced.png"));
    ASSERT_TRUE(chequer);
    ASSERT_EQ(chequer->width(), 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(dot(*chequer, x, y), (x + y) % 2 == 0) << x << "," << y;

    const auto grey16 = MonoBitmap::fromPng(fixture("grey_alpha16.png"));
    ASSERT_TRUE(grey16);
    EXPECT_EQ(grey16->bits(), bytesOf({0x80}));
}

TEST(MonoBitmapFromPng, NotAPictureGivesNothing) {
    EXPECT_FALSE(MonoBitmap::fromPng(fixture("not_a_picture.png")));
    EXPECT_FALSE(MonoBitmap::fromPng(fixture("truncated.png")));
    EXPECT_FALSE(MonoBitmap::fromPng(QByteArray()));
    QByteArray damaged = fixture("wide10.png");
    damaged[damaged.size() - 20] = static_cast<char>(damaged.at(damaged.size() - 20) ^ 0x55);  // inside IDAT
    EXPECT_FALSE(MonoBitmap::fromPng(damaged));
}

// Pictures written by Qt's own PNG writer, in every format it produces, against the rule
// computed from the same pixels.
TEST(MonoBitmapFromPng, AgreesWithPicturesWrittenByQt) {
    const QImage::Format formats[] = {QImage::Format_Grayscale8, QImage::Format_Grayscale16, QImage::Format_RGB32,
                                      QImage::Format_ARGB32,     QImage::Format_RGBA64,      QImage::Format_Indexed8,
                                      QImage::Format_Mono};
    QRandomGenerator rng(7);
    for (QImage::Format format : formats) {
        QImage argb(37, 11, QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                argb.setPixel(x, y, qRgba(rng.bounded(256), rng.bounded(256), rng.bounded(256), rng.bounded(256)));
        QImage image = format == QImage::Format_Indexed8 ? argb.convertToFormat(format, Qt::ThresholdDither)
                                                         : argb.convertToFormat(format);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG")) << format;

        const QImage decoded = QImage::fromData(png, "PNG");
        const auto m = MonoBitmap::fromPng(png);
        ASSERT_TRUE(m) << format;
        ASSERT_EQ(m->width(), 37);
        ASSERT_EQ(m->height(), 11);
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 37; ++x) {
                const QRgba64 c = decoded.pixelColor(x, y).rgba64();
                const double a = decoded.hasAlphaChannel() ? c.alpha() / 65535.0 : 1.0;
                const double l = (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 65535.0;
                const double v = l * a + (1 - a);
                if (std::abs(v - 0.5) < 0.01) continue;  // rounding between 8 and 16 bits
                EXPECT_EQ(dot(*m, x, y), v < 0.5) << "format " << format << " at " << x << "," << y;
            }
        }
    }
}
