#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace qv {

// A decoded PNG picture read as red, green, blue and alpha samples from 0 to maxValue(), whatever
// its colour type (grey, palette, transparency and 16-bit samples included). Decoding is Qt's
// image reader; the picture's declared size is checked before any pixel data is inflated, so a
// small file that would inflate to a huge picture is refused at once.
class PngPicture {
public:
    // A ticket logo is a few hundred dots across; anything past this is not a logo.
    static constexpr int maxSide = 2048;

    // Nothing when the bytes are not a well-formed PNG picture or the picture is larger than
    // maxSide either way; `whyNot` (when given) then receives the reason, in Spanish.
    static std::optional<PngPicture> decode(const QByteArray& bytes, QString* whyNot = nullptr);

    int width() const { return _image.width(); }
    int height() const { return _image.height(); }
    int channels() const { return 4; }
    int maxValue() const { return 65535; }
    bool hasAlpha() const { return true; }
    int sample(int x, int y, int channel) const {
        return reinterpret_cast<const quint16*>(_image.constScanLine(y))[x * 4 + channel];
    }

private:
    explicit PngPicture(QImage image) : _image(std::move(image)) {}

    QImage _image;  // Format_RGBA64, not premultiplied
};

}  // namespace qv
