/*
 * Decodes PNG bytes through Qt's image reader, going from cheap to costly: recognise the format,
 * check the header's size, then read the pixels. Each refusal goes through one lambda that fills
 * whyNot when given and returns nothing.
 */
#include "core/printing/png_picture.h"

#include <QBuffer>
#include <QImageReader>

namespace qv {

std::optional<PngPicture> PngPicture::decode(const QByteArray& bytes, QString* whyNot) {
    auto refuse = [whyNot](QString reason) -> std::optional<PngPicture> {
        if (whyNot) *whyNot = std::move(reason);
        return std::nullopt;
    };
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Keeps the reader to the format named above instead of letting it choose one from the
    // content.
    reader.setDecideFormatFromContent(false);
    // A second bound besides the size check: no picture of this reader takes more memory.
    reader.setAllocationLimit(64);
    if (!reader.canRead()) return refuse(QStringLiteral("El logo no es una imagen PNG válida."));
    const QSize size = reader.size();  // from the header alone
    if (!size.isValid() || size.isEmpty()) return refuse(QStringLiteral("El logo no es una imagen PNG válida."));
    if (size.width() > maxSide || size.height() > maxSide) {
        return refuse(QStringLiteral("El logo mide %1 × %2 puntos; un logo de ticket puede medir hasta %3 × %3.")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(maxSide));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.size() != size)
        return refuse(QStringLiteral("El logo no es una imagen PNG válida."));
    // sample() reads four 16-bit values per pixel straight from the scan line, so the image must
    // be in this format.
    return PngPicture(image.convertToFormat(QImage::Format_RGBA64));
}

}  // namespace qv
