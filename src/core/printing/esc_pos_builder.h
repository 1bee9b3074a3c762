#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace qv {

class MonoBitmap;

// Writes one ticket as ESC/POS bytes for a receipt printer switched to code page 850.
// 32 columns on paper narrower than 80 mm, 48 on 80 mm and wider.
class EscPosBuilder {
public:
    explicit EscPosBuilder(int paperWidthMm);

    int columns() const { return _columns; }

    EscPosBuilder& line(const QString& text);
    EscPosBuilder& bold(bool on);
    // "center" and "right"; anything else is left.
    EscPosBuilder& align(const QString& alignment);
    EscPosBuilder& big(bool on);
    EscPosBuilder& feed(int lines);
    EscPosBuilder& cut();
    EscPosBuilder& rule();
    // Left and right text on one line of `columns` characters, at least one space between them.
    EscPosBuilder& columnsLine(const QString& left, const QString& right);
    EscPosBuilder& image(const MonoBitmap& bitmap);
    // Raw command bytes for layouts that write a sequence by hand.
    EscPosBuilder& add(std::initializer_list<int> bytes);

    QByteArray build() const { return _bytes; }

    // Text to printer bytes: ASCII as is, the accented letters of the code page 850 table, "?" for
    // anything else. Control characters in a text are written as "?" so that typed text can never
    // carry printer commands.
    static QByteArray encode(const QString& text);
    // Printer bytes back to text; "?" for a byte no character maps to.
    static QString decode(const QByteArray& bytes);

private:
    int _columns;
    QByteArray _bytes;
};

}  // namespace qv
