#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv {

// A one-bit raster picture in the layout of the GS v 0 command: `height` rows of
// (width + 7) / 8 bytes, top row first, most significant bit = leftmost dot, set = black.
class MonoBitmap {
public:
    MonoBitmap(int width, int height, QByteArray bits);

    int width() const { return _width; }
    int height() const { return _height; }
    const QByteArray& bits() const { return _bits; }
    int bytesPerRow() const { return (_width + 7) / 8; }

    // Reduces a PNG picture to black and white dots, laid over white paper, one dot per pixel.
    // Nothing when the bytes are not a PNG picture, the picture is empty or too large for a logo;
    // `whyNot` (when given) then receives the reason.
    static std::optional<MonoBitmap> fromPng(const QByteArray& png, QString* whyNot = nullptr);

    bool operator==(const MonoBitmap&) const = default;

private:
    int _width;
    int _height;
    QByteArray _bits;
};

}  // namespace qv
