/*
 * Measures and paints a rounded label, in one of two modes set by the constructor: a fixed single
 * line, or text that may wrap to two lines when the pill is narrowed. linesAt() is the shared
 * source for the wrapping mode: resizing, height-for-width and painting all take their lines from
 * it, so measured and drawn text agree. A resize stores the line count, and the size hints turn
 * that count into a height. Font and role colours are looked up in the current theme at each use,
 * not cached.
 */
#include "ui/kit/pill.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace qv::ui {
namespace {
constexpr int kIcon = 14;
constexpr int kGap = 4;
constexpr int kIconPillHeight = 26;
}  // namespace

Pill::Pill(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeController::onChange(this, [this] {
        // A theme can change the text style as well as the colours, so the size hint is announced
        // as changed before repainting.
        updateGeometry();
        update();
    });
}

Pill::Pill(const QString& text, ColorRole background, ColorRole foreground, const QString& iconName, QWidget* parent)
    : Pill(text, parent) {
    setColors(background, foreground);
    setIconLook(iconName);
}

Pill::Pill(const QString& text, const QColor& background, const QColor& foreground, const QString& iconName,
           QWidget* parent)
    : Pill(text, parent) {
    setColors(background, foreground);
    setIconLook(iconName);
}

// Switches the pill to the wrapping mode. The constructors that take an icon name call this even
// when that name is empty, so a pill without an icon can wrap too.
void Pill::setIconLook(const QString& iconName) {
    _icon = iconName;
    _maxLines = 2;
    setAccessibleName(_text);
    // Maximum makes the hinted width an upper limit, letting a layout squeeze the pill;
    // height-for-width then tells it how tall the wrapped text is.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Pill::setText(const QString& text) {
    _text = text;
    if (_maxLines > 1) setAccessibleName(text);
    updateGeometry();
    update();
}

void Pill::setColors(ColorRole background, ColorRole foreground) {
    _bgRole = background;
    _fgRole = foreground;
    update();
}

void Pill::setColors(const QColor& background, const QColor& foreground) {
    // Empty roles make background() and foreground() fall back to the fixed colours, which then
    // ignore theme changes.
    _bgRole.reset();
    _fgRole.reset();
    _bg = background;
    _fg = foreground;
    update();
}

void Pill::setTextRole(TextRole role, int weight) {
    _role = role;
    _weight = weight;
    updateGeometry();
    update();
}

QFont Pill::textFont() const {
    return ThemeController::current().text.style(_role).withWeight(_weight).font(QApplication::font());
}

QColor Pill::background() const { return _bgRole ? ThemeController::current().colors.role(*_bgRole) : _bg; }
QColor Pill::foreground() const { return _fgRole ? ThemeController::current().colors.role(*_fgRole) : _fg; }

int Pill::padX() const { return _icon.isEmpty() && _maxLines == 1 ? 8 : 10; }
int Pill::leading() const { return _icon.isEmpty() ? 0 : kIcon + kGap; }

// Adds 6 pixels to the text height, with a minimum of 26 in wrapping mode. With a font 16 pixels
// high, one line gives 22, raised to 26, and two lines give 38.
int Pill::heightFor(int lines) const {
    const QFontMetrics fm(textFont());
    const int h = fm.height() * std::max(1, lines) + 6;
    return _maxLines > 1 ? std::max(h, kIconPillHeight) : h;
}

QStringList Pill::linesAt(int width) const {
    const QFont font = textFont();
    const QFontMetrics fm(font);
    // What is left for text after both paddings and the icon: a 100 pixel pill with an icon has
    // 100 - 20 - 18 = 62. The floor of 1 keeps the width positive on very narrow pills.
    const int textWidth = std::max(1, width - 2 * padX() - leading());
    if (_maxLines <= 1 || fm.horizontalAdvance(_text) <= textWidth) {
        return {fm.elidedText(_text, Qt::ElideRight, textWidth)};
    }
    QTextLayout layout(_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    // Each pass lays out one line. The last permitted line is not taken as wrapped: it receives
    // everything from its start onwards, so the ellipsis shows that text was cut.
    while (out.size() < _maxLines) {
        QTextLine line = layout.createLine();
        // The text ran out before the line limit.
        if (!line.isValid()) break;
        line.setLineWidth(textWidth);
        if (out.size() == _maxLines - 1) {
            // The last line takes the rest of the text, cut with an ellipsis.
            out << fm.elidedText(_text.mid(line.textStart()).simplified(), Qt::ElideRight, textWidth);
            break;
        }
        out << _text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QSize Pill::sizeHint() const {
    const QFontMetrics fm(textFont());
    const int h = heightFor(_shownLines);
    // The spare pixel makes the text fit on one line at exactly this width. The width is at least
    // the height, so a very short text gives a circle and not an upright oval.
    return {std::max(h, fm.horizontalAdvance(_text) + 2 * padX() + leading() + 1), h};
}

QSize Pill::minimumSizeHint() const {
    if (_maxLines <= 1) return sizeHint();
    // Narrowed to a few letters, the text wraps and then ends in an ellipsis.
    const QFontMetrics fm(textFont());
    // The smaller of the two widths, so a pill whose text is shorter than the sample is not forced
    // wider than its hint.
    const int w = std::min(sizeHint().width(), 2 * padX() + leading() + fm.horizontalAdvance(QStringLiteral("Mmmm…")));
    return {w, heightFor(_shownLines)};
}

void Pill::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_maxLines <= 1) return;
    // A narrowed pill asks for the height of its second line (its height is fixed to the hint).
    const int lines = static_cast<int>(linesAt(width()).size());
    // Geometry is announced only when the count changes. The count depends on width alone, so the
    // height change that follows does not trigger another round.
    if (lines != _shownLines) {
        _shownLines = lines;
        updateGeometry();
    }
}

int Pill::heightForWidth(int width) const {
    if (_maxLines <= 1) return sizeHint().height();
    return heightFor(static_cast<int>(linesAt(width).size()));
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Based on one line's height, so a pill that grows to two lines keeps its corners: 38 pixels
    // tall with a single-line height of 26 gives a radius of 13.
    const qreal radius = std::min(height(), heightFor(1)) / 2.0;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, background());
    const QColor fg = foreground();
    p.setFont(textFont());
    p.setPen(fg);
    // The single-line mode without an icon centres its text over the whole pill; otherwise the
    // text is left-aligned after the padding and icon.
    if (_icon.isEmpty() && _maxLines == 1) {
        p.drawText(rect(), Qt::AlignCenter, _text);
        return;
    }
    int x = padX();
    if (!_icon.isEmpty()) {
        p.drawPixmap(x, (height() - kIcon) / 2, MaterialIcons::pixmap(_icon, fg, kIcon, devicePixelRatioF()));
        x += kIcon + kGap;
    }
    const QStringList lines = linesAt(width());
    const QFontMetrics fm(textFont());
    const int textHeight = fm.height() * static_cast<int>(lines.size());
    // Centres the block of lines as a whole, then steps down one font height per line.
    int y = (height() - textHeight) / 2;
    for (const QString& line : lines) {
        p.drawText(QRect(x, y, width() - x - padX(), fm.height()), Qt::AlignVCenter | Qt::AlignLeft, line);
        y += fm.height();
    }
}

}  // namespace qv::ui
