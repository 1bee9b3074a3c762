/*
 * Walks the bytes once with a single index, turning text, feeds and images into rows and using the
 * style commands only to update the current attributes. Printable bytes collect until a line feed,
 * a feed command, an image or the end of the data closes the line. Each branch must move the index
 * forward by the full length of its command, or parameter bytes would be read as text.
 */
#include "core/printing/esc_pos_parser.h"

#include "core/printing/esc_pos_builder.h"

namespace qv {

namespace {

struct Attributes {
    QString alignment = QStringLiteral("left");
    bool bold = false;
    bool big = false;
};

}  // namespace

TicketRows parseEscPos(const QByteArray& bytes) {
    TicketRows rows;
    const qint64 size = bytes.size();
    // Reads past the end give 0, so the look-ahead below needs no bounds checks; bytes come back
    // as 0 to 255, never negative.
    auto at = [&](qint64 i) -> int {
        return i >= 0 && i < size ? static_cast<unsigned char>(bytes.at(i)) : 0;
    };

    Attributes current;
    Attributes lineAttributes;
    QByteArray collected;

    auto endLine = [&] {
        // A blank line has no first character to fix its style, so it takes the attributes in
        // force at its line feed.
        const Attributes& a = collected.isEmpty() ? current : lineAttributes;
        rows.append(TicketText{EscPosBuilder::decode(collected), a.alignment, a.bold, a.big});
        collected.clear();
    };

    qint64 p = 0;
    while (p < size) {
        const int b = at(p);
        const int c = at(p + 1);
        const int m = at(p + 2);
        if (b == 10) {
            endLine();
            p += 1;
        } else if (b == 27) {
            switch (c) {
            case 64:
                // Only the attributes for later text are reset; characters already collected keep
                // theirs.
                current = Attributes{};
                p += 2;
                break;
            case 97:
                // The parameter may be the number or its ASCII digit: 1 and 49 both mean center.
                current.alignment = (m == 1 || m == 49)   ? QStringLiteral("center")
                                    : (m == 2 || m == 50) ? QStringLiteral("right")
                                                          : QStringLiteral("left");
                p += 3;
                break;
            case 69:
                current.bold = (m & 1) == 1;
                p += 3;
                break;
            case 100:
                if (!collected.isEmpty()) endLine();
                rows.append(TicketFeed{m});
                p += 3;
                break;
            // These commands carry one parameter and change nothing in the rows, so all three
            // bytes are skipped.
            case 33:
            case 45:
            case 77:
            case 116:
                p += 3;
                break;
            default:
                p += 2;
                break;
            }
        } else if (b == 29) {
            if (c == 33) {
                current.big = m != 0;
                p += 3;
            } else if (c == 86) {
                // Modes 65 and 66 carry an extra feed amount, making the command four bytes long.
                p += (m == 65 || m == 66) ? 4 : 3;
            } else if (c == 118) {
                // Sizes are low byte first: 48, 0, 44, 1 means 48 bytes per row and 300 rows, so
                // 14400 data bytes follow the 8-byte header.
                const qint64 x = at(p + 4) + 256 * at(p + 5);
                const qint64 y = at(p + 6) + 256 * at(p + 7);
                const qint64 e = p + 8 + x * y;
                // An image cut short or without area gives no row. If its data is cut short, the
                // index lands past the end and the loop stops.
                if (e <= size && x > 0 && y > 0) {
                    if (!collected.isEmpty()) endLine();
                    rows.append(TicketImage{static_cast<int>(x), static_cast<int>(y), bytes.mid(p + 8, x * y),
                                            current.alignment});
                }
                p = e;
                // The builder ends an image with a line feed; left in place, it would show up as
                // an extra blank row.
                if (at(p) == 10 && p < size) p += 1;
            } else {
                p += 3;
            }
        } else if (b > 31) {
            // A line takes its style from its first character; changes in mid-line count from the
            // next line on.
            if (collected.isEmpty()) lineAttributes = current;
            collected += static_cast<char>(b);
            p += 1;
        } else {
            p += 1;
        }
    }
    // Text without a closing line feed still becomes a row.
    if (!collected.isEmpty()) endLine();
    return rows;
}

}  // namespace qv
