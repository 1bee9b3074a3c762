#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// One raster image read back from a ticket, as GS v 0 carries it (most significant bit first,
// set = black).
struct TicketImage {
    int bytesPerRow = 0;
    int height = 0;
    QByteArray bits;
    QString alignment = QStringLiteral("left");

    bool operator==(const TicketImage&) const = default;
};

}  // namespace qv
