/*
 * Turns a decoded PNG into one-bit rows, reading each pixel through PngPicture::sample, blending
 * it with white by its alpha and thresholding the brightness at one half.
 */
#include "core/printing/mono_bitmap.h"

#include "core/printing/png_picture.h"

#include <utility>

namespace qv {

MonoBitmap::MonoBitmap(int width, int height, QByteArray bits)
    : _width(width), _height(height), _bits(std::move(bits)) {}

std::optional<MonoBitmap> MonoBitmap::fromPng(const QByteArray& png, QString* whyNot) {
    const std::optional<PngPicture> pic = PngPicture::decode(png, whyNot);
    if (!pic || pic->width() == 0 || pic->height() == 0) return std::nullopt;

    const int width = pic->width();
    const int height = pic->height();
    // Rows are padded to whole bytes: 10 dots take (10 + 7) / 8 = 2 bytes.
    const int rowBytes = (width + 7) / 8;
    QByteArray bits(static_cast<qsizetype>(rowBytes) * height, '\0');
    const double maxValue = pic->maxValue();
    const bool grey = pic->channels() <= 2;
    const int alphaChannel = pic->hasAlpha() ? pic->channels() - 1 : -1;

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = alphaChannel >= 0 ? pic->sample(x, y, alphaChannel) / maxValue : 1.0;
            const int r = pic->sample(x, y, 0);
            const int g = grey ? r : pic->sample(x, y, 1);
            const int b = grey ? r : pic->sample(x, y, 2);
            const double luminance = (0.299 * r + 0.587 * g + 0.114 * b) / maxValue;
            // A fully transparent pixel gives 0 + 1 = 1 and stays white whatever its colour;
            // opaque black gives 0.
            const double v = luminance * a + (1 - a);  // laid over white paper
            // The bits start at 0, white, so only dark dots are written: x = 9 sets 0x80 >> 1 =
            // 0x40 in the row's second byte.
            if (v < 0.5) bits[rowBytes * y + x / 8] = static_cast<char>(bits[rowBytes * y + x / 8] | (0x80 >> (x % 8)));
        }
    }
    return MonoBitmap(width, height, std::move(bits));
}

}  // namespace qv
