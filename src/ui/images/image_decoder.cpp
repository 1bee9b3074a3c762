#include "ui/images/image_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace qv::ui {

QImage ImageDecoder::decode(const QByteArray& bytes, QSize box, Fit fit, const char* format, QSize* declared) {
    if (declared) *declared = QSize();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    if (format) reader.setDecideFormatFromContent(false);
    // A second bound besides the declared size, in case a decoder allocates more than it says.
    reader.setAllocationLimit(static_cast<int>(maxDeclaredPixels * 4 / (1024 * 1024)));
    const QSize size = reader.size();  // from the header alone
    if (!size.isValid() || size.isEmpty()) return {};
    if (declared) *declared = size;
    if (size.width() > maxDeclaredSide || size.height() > maxDeclaredSide ||
        qint64(size.width()) * size.height() > maxDeclaredPixels) {
        return {};
    }
    QSize target = size;
    if (box.isValid() && !box.isEmpty()) {
        if (fit == Fit::Stretch) {
            target = size.boundedTo(box);
        } else {
            const QSize cover = size.scaled(box, Qt::KeepAspectRatioByExpanding);
            if (cover.width() < size.width()) target = cover.expandedTo(QSize(1, 1));
        }
    }
    // Decoders that can decode to a smaller size do so; the others scale right after decoding.
    if (target != size) reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace qv::ui
