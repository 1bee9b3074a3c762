/*
 * Checks how PNG data becomes a one-bit picture for the printer, in which a set bit is a black
 * dot. Small fixture files pin down the threshold, transparency, bit order and several PNG
 * formats, and pictures written by Qt are compared dot by dot with the same rule worked out in
 * floating point. ZeroPng then builds valid files of any declared size, which the last tests use
 * to try the size limit and to show that an oversized picture is refused without being inflated.
 */
#include "core/printing/mono_bitmap.h"
#include "core/printing/png_picture.h"
#include "core/printing/receipt_brand.h"

#include "bytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/resource.h>

using qv::MonoBitmap;
using qv::test::bytesOf;

namespace {

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(QUENVIRA_TEST_DATA_DIR "/printing/") + name);
    // A fatal assertion cannot be used in a function that returns a value, so a missing file is
    // recorded as a failure and the test goes on with empty data.
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name.toStdString();
    return f.readAll();
}

// Rows start on whole bytes and the leftmost dot is the highest bit. With 2 bytes per row, dot 10
// of row 1 is in byte 2 × 1 + 1 = 3, under the mask 0x80 >> 2 = 0x20.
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
    // PNG interlacing works in tiles of 8 × 8, so a side of 9 also reaches into partial tiles at
    // the right and bottom edges.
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
    // A PNG ends with 12 bytes of IEND, preceded by the 4-byte CRC of the chunk before it, so the
    // twentieth byte from the end belongs to that chunk's data. XOR with a non-zero value is
    // certain to change it.
    damaged[damaged.size() - 20] = static_cast<char>(damaged.at(damaged.size() - 20) ^ 0x55);  // inside IDAT
    EXPECT_FALSE(MonoBitmap::fromPng(damaged));
}

// Pictures written by Qt's own PNG writer, in every format it produces, against the rule
// computed from the same pixels.
TEST(MonoBitmapFromPng, AgreesWithPicturesWrittenByQt) {
    const QImage::Format formats[] = {QImage::Format_Grayscale8, QImage::Format_Grayscale16, QImage::Format_RGB32,
                                      QImage::Format_ARGB32,     QImage::Format_RGBA64,      QImage::Format_Indexed8,
                                      QImage::Format_Mono};
    // The fixed seed repeats the same pictures on each run, so a failure can be reproduced. The
    // generator carries on from one format to the next, which gives each its own pixels.
    QRandomGenerator rng(7);
    for (QImage::Format format : formats) {
        // A width of 37 is not a multiple of 8, so each row ends in a partly used byte.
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

        // The expected dots come from Qt's reading of the finished file, not from the first image,
        // so whatever the format conversion changed counts for both sides.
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
                // Lays the pixel over white paper: a brightness of 0.2 at alpha 0.5 gives 0.1 +
                // 0.5 = 0.6, which stays white.
                const double v = l * a + (1 - a);
                if (std::abs(v - 0.5) < 0.01) continue;  // rounding between 8 and 16 bits
                EXPECT_EQ(dot(*m, x, y), v < 0.5) << "format " << format << " at " << x << "," << y;
            }
        }
    }
}

namespace {

// A grey PNG of the given declared size whose pixel data is all zeros, compressed the way a
// decompression bomb is: one literal, then copies of 258 bytes at 13 bits each.
class ZeroPng {
public:
    // The height must be at least 1: with no raw bytes, the subtraction for the first literal
    // would wrap round to a huge count. The product is taken in 64 bits because large declared
    // sizes can pass 32.
    static QByteArray make(quint32 width, quint32 height) {
        const quint64 raw = quint64(height) * (quint64(width) + 1);  // a filter byte per row
        ZeroPng w;
        w.bits(0x78, 8);  // zlib header, no dictionary
        w.bits(0x01, 8);
        w.bits(1, 1);  // the last block, fixed codes
        w.bits(1, 2);
        w.code(0x30, 8);  // literal 0
        quint64 left = raw - 1;
        // Each copy repeats the zero just before it, which is why one literal has to come first.
        // For 2048 × 1 there are 2049 raw bytes: one literal, 7 copies covering 1806, and 242 more
        // literals.
        while (left >= 258) {
            w.code(0xC5, 8);  // length 258
            w.code(0, 5);     // distance 1
            left -= 258;
        }
        for (; left > 0; --left) w.code(0x30, 8);
        w.code(0, 7);  // end of block
        // Pads the last byte with zero bits, because the checksum after it has to start on a byte
        // boundary.
        w.flush();
        // Adler-32 keeps two sums. Over zeros the first stays at 1 and the second grows by 1 per
        // byte, so it is the length modulo 65521; 2049 bytes give 0x08010001.
        const quint32 adler = (quint32(raw % 65521) << 16) | 1;
        for (int s = 24; s >= 0; s -= 8) w._out += char((adler >> s) & 0xFF);

        QByteArray ihdr = be(width) + be(height);
        // The length is given because the text would otherwise end at the first zero byte.
        ihdr += QByteArray("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlacing
        return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", w._out) + chunk("IEND", {});
    }

private:
    // Plain numbers in a deflate stream go least significant bit first, the opposite of the codes
    // below.
    void bits(quint32 value, int n) {
        for (int i = 0; i < n; ++i) push((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(quint32 value, int n) {
        for (int i = n - 1; i >= 0; --i) push((value >> i) & 1);
    }
    // Fills each byte from its lowest bit upwards and hands it over once eight bits are in.
    void push(quint32 bit) {
        _acc |= bit << _used;
        if (++_used == 8) flush();
    }
    void flush() {
        // On a byte boundary there is nothing to write, so no stray zero byte is added.
        if (_used == 0) return;
        _out += char(_acc);
        _acc = 0;
        _used = 0;
    }
    static QByteArray be(quint32 v) {
        QByteArray out;
        for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
        return out;
    }
    static quint32 crc(const QByteArray& data) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : data) {
            // Without the cast, a byte from 0x80 up could be sign-extended and disturb the upper
            // bits of the sum.
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    }
    // The length counts the data alone, while the CRC covers the type and the data.
    static QByteArray chunk(const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return be(quint32(data.size())) + typed + be(crc(typed));
    }

    QByteArray _out;
    quint32 _acc = 0;
    int _used = 0;
};

// A high-water mark that never falls, in kilobytes on Linux. Only the difference between two
// readings says anything about the work between them.
long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

TEST(MonoBitmapFromPng, SizeLimitOfALogo) {
    struct Case {
        quint32 width, height;
        bool accepted;
    };
    // Each side is tried at the limit and one past it, with the other side at 1, so width and
    // height are shown to be limited separately.
    for (const Case& c : {Case{2048, 1, true}, Case{1, 2048, true}, Case{2049, 1, false}, Case{1, 2049, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QString why;
        const auto picture = qv::PngPicture::decode(ZeroPng::make(c.width, c.height), &why);
        EXPECT_EQ(picture.has_value(), c.accepted) << why.toStdString();
        if (!c.accepted) EXPECT_TRUE(why.contains(QStringLiteral("%1 × %2").arg(c.width).arg(c.height))) << why.toStdString();
        const auto m = MonoBitmap::fromPng(ZeroPng::make(c.width, c.height));
        ASSERT_EQ(m.has_value(), c.accepted);
        if (m) EXPECT_TRUE(dot(*m, 0, 0));  // zero is black
    }
}

// A 1.7 MB file that would inflate to 256 MiB is refused from its header: nothing of it is
// inflated, and the ticket's brand comes without a logo.
TEST(MonoBitmapFromPng, DecompressionBombIsRefusedWithoutInflatingIt) {
    // The raw size is 16384 × 16385 = 268,451,840 bytes. That takes 1,040,511 copies of 13 bits,
    // about 1.69 MB compressed.
    const QByteArray bomb = ZeroPng::make(16384, 16384);
    ASSERT_GT(bomb.size(), 1'000'000);
    // Read after the file is built, so the memory spent on building it is not counted.
    const long before = peakMemoryKb();
    QString why;
    EXPECT_FALSE(qv::PngPicture::decode(bomb, &why));
    EXPECT_EQ(why, QStringLiteral("El logo mide 16384 × 16384 puntos; un logo de ticket puede medir hasta 2048 × 2048."));
    EXPECT_FALSE(MonoBitmap::fromPng(bomb));
    // 32 MiB leaves room for ordinary allocations, yet is far below the 256 MiB that inflating
    // would take.
    EXPECT_LT(peakMemoryKb() - before, 32 * 1024);

    // A refused logo must not cost the brand its other settings: the message still arrives.
    const qv::ReceiptBrand brand = qv::ReceiptBrand::fromSettings(
        QStringLiteral(R"({"receipt_message": "Gracias"})"), QString::fromLatin1(bomb.toBase64()), 80);
    EXPECT_FALSE(brand.logo);
    EXPECT_EQ(brand.message, QStringLiteral("Gracias"));
}
