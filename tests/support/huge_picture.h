#pragma once

// Pictures that are small files but decode to huge images, as a hostile server sends them.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace qv::test {

// A `side` × `side` picture of one colour in `format` ("PNG" or "JPEG"): about a hundred
// kilobytes that decode to side² × 4 bytes.
inline QByteArray hugePicture(const char* format, int side = 5600, QColor color = QColor(0x20, 0x60, 0xC0)) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    image.save(&buffer, format, 50);
    return bytes;
}

// A one-bit PNG of the given size: a few kilobytes whatever it declares.
inline QByteArray monochromePng(int width, int height) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace qv::test
