#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace qv::ui {

// Pictures from outside, decoded no larger than they are drawn. The size is read from the header
// first: a picture that declares more than the caps is refused before any pixel is decoded, and
// the rest is decoded straight to the size asked for, so a small file that unpacks to a huge
// picture never takes more memory than its place on screen.
class ImageDecoder {
public:
    static constexpr int maxDeclaredSide = 16384;
    static constexpr qint64 maxDeclaredPixels = 32LL * 1024 * 1024;  // 128 MiB at four bytes a pixel

    // How the picture meets the box it is drawn in.
    enum class Fit {
        Cover,    // keeps its proportions and covers the box, cropped when drawn
        Stretch,  // fills the box exactly
    };

    // The picture, scaled down (never up) to the box in device pixels; an invalid box keeps its
    // own size. A null image when it cannot be read or declares more than the caps. `format`
    // fixes the format; nullptr takes it from the content. `declared`, when given, receives the
    // size the header declares.
    static QImage decode(const QByteArray& bytes, QSize box, Fit fit, const char* format = nullptr,
                         QSize* declared = nullptr);
};

}  // namespace qv::ui
