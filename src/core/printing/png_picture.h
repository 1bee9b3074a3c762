#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace qv {

// A decoded PNG picture as plain samples: 1 (grey), 2 (grey, alpha), 3 (red, green, blue) or 4
// (red, green, blue, alpha) channels per pixel, each from 0 to maxValue. Palettes are expanded
// to red, green and blue; a transparency chunk adds an alpha channel.
// The core library links no image module, so the few logos it prints are decoded here.
class PngPicture {
public:
    // Nothing when the bytes are not a well-formed PNG picture.
    static std::optional<PngPicture> decode(const QByteArray& bytes);

    int width() const { return _width; }
    int height() const { return _height; }
    int channels() const { return _channels; }
    int maxValue() const { return _maxValue; }
    bool hasAlpha() const { return _channels == 2 || _channels == 4; }
    int sample(int x, int y, int channel) const {
        return _samples[(static_cast<size_t>(y) * _width + x) * _channels + channel];
    }

private:
    PngPicture() = default;

    int _width = 0;
    int _height = 0;
    int _channels = 0;
    int _maxValue = 0;
    std::vector<quint16> _samples;
};

}  // namespace qv
