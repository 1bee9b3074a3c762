/*
 * Builds a ticket by appending ESC/POS commands and encoded text to one byte array. The
 * constructor puts the reset and the code page selection first, because the text bytes that follow
 * depend on them. Methods return the builder so calls chain, and the order of calls is the order
 * on paper. Text passes through encode, while add and image write raw bytes, so commands can come
 * only from those two and the line feeds.
 */
#include "core/printing/esc_pos_builder.h"

#include "core/printing/mono_bitmap.h"

#include <array>
#include <utility>

namespace qv {

namespace {

// Code page 850 positions of the characters the tickets use beyond ASCII.
constexpr std::array<std::pair<char16_t, unsigned char>, 18> kCodePage850{{
    {u'á', 160}, {u'é', 130}, {u'í', 161}, {u'ó', 162}, {u'ú', 163}, {u'ñ', 164},
    {u'Á', 181}, {u'É', 144}, {u'Í', 214}, {u'Ó', 224}, {u'Ú', 233}, {u'Ñ', 165},
    {u'ü', 129}, {u'Ü', 154}, {u'¿', 168}, {u'¡', 173}, {u'°', 248}, {u'·', 250},
}};

constexpr char kUnknown = '?';

}  // namespace

// The column count is fixed here and used by rule and columnsLine: 58 mm gives 32, 80 mm gives 48.
EscPosBuilder::EscPosBuilder(int paperWidthMm) : _columns(paperWidthMm < 80 ? 32 : 48) {
    add({27, 64});     // ESC @: reset
    add({27, 116, 2}); // ESC t 2: code page 850
}

EscPosBuilder& EscPosBuilder::line(const QString& text) {
    _bytes += encode(text);
    _bytes += '\n';
    return *this;
}

EscPosBuilder& EscPosBuilder::bold(bool on) { return add({27, 69, on ? 1 : 0}); }

EscPosBuilder& EscPosBuilder::align(const QString& alignment) {
    const int n = alignment == QLatin1String("center") ? 1 : alignment == QLatin1String("right") ? 2 : 0;
    return add({27, 97, n});
}

// 0x11 doubles both width and height, so a big line holds half as many characters as `columns`
// says.
EscPosBuilder& EscPosBuilder::big(bool on) { return add({29, 33, on ? 0x11 : 0}); }

EscPosBuilder& EscPosBuilder::feed(int lines) { return add({27, 100, lines}); }

EscPosBuilder& EscPosBuilder::cut() { return add({29, 86, 66, 0}); }

EscPosBuilder& EscPosBuilder::rule() { return line(QString(_columns, QLatin1Char('-'))); }

// With 32 columns, "Propinas" (8) and "12.00" (5) get a gap of 19. Texts of 20 and 15 would give
// -3, raised to 1, so the line runs to 36 characters and nothing is cut off.
EscPosBuilder& EscPosBuilder::columnsLine(const QString& left, const QString& right) {
    qsizetype gap = _columns - left.size() - right.size();
    if (gap < 1) gap = 1;
    return line(left + QString(gap, QLatin1Char(' ')) + right);
}

// Width in bytes and height in dots go out low byte first: a height of 300 is sent as 44, 1. The
// header must match the bitmap data exactly, since the printer takes that many bytes as pixels.
EscPosBuilder& EscPosBuilder::image(const MonoBitmap& bitmap) {
    const int x = bitmap.bytesPerRow();
    const int y = bitmap.height();
    add({29, 118, 48, 0, x % 256, x / 256, y % 256, y / 256});
    _bytes += bitmap.bits();
    _bytes += '\n';
    return *this;
}

// Only the low 8 bits of each value are kept, so 300 would be written as 44.
EscPosBuilder& EscPosBuilder::add(std::initializer_list<int> bytes) {
    for (int b : bytes) _bytes += static_cast<char>(static_cast<unsigned char>(b));
    return *this;
}

QByteArray EscPosBuilder::encode(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;  // one code point outside the basic plane: one unknown character
            out += kUnknown;
            continue;
        }
        const char16_t u = c.unicode();
        // Line feed falls in this range too: a line break inside a text becomes "?" and does not
        // start a new row.
        if (u < 32 || u == 127) {
            out += kUnknown;
        } else if (u < 127) {
            out += static_cast<char>(u);
        } else {
            char byte = kUnknown;
            // A lone surrogate or a combining accent matches no entry and stays "?", so "e"
            // followed by a separate accent mark prints as "e?".
            for (const auto& [ch, b] : kCodePage850) {
                if (ch == u) {
                    byte = static_cast<char>(b);
                    break;
                }
            }
            out += byte;
        }
    }
    return out;
}

QString EscPosBuilder::decode(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char raw : bytes) {
        const auto b = static_cast<unsigned char>(raw);
        // Control bytes pass through unchanged here, unlike in encode.
        if (b <= 127) {
            out += QChar(b);
            continue;
        }
        QChar ch(kUnknown);
        for (const auto& [c, code] : kCodePage850) {
            if (code == b) {
                ch = QChar(c);
                break;
            }
        }
        out += ch;
    }
    return out;
}

}  // namespace qv
