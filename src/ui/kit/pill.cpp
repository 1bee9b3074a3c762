#include "ui/kit/pill.h"

#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

Pill::Pill(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeController::onChange(this, [this] {
        updateGeometry();
        update();
    });
}

void Pill::setText(const QString& text) {
    _text = text;
    updateGeometry();
    update();
}

void Pill::setColors(ColorRole background, ColorRole foreground) {
    _bgRole = background;
    _fgRole = foreground;
    update();
}

void Pill::setColors(const QColor& background, const QColor& foreground) {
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

QSize Pill::sizeHint() const {
    const QFontMetrics fm(textFont());
    const int h = fm.height() + 6;
    return {std::max(h, fm.horizontalAdvance(_text) + 16), h};
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = height() / 2.0;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, background());
    p.setFont(textFont());
    p.setPen(foreground());
    p.drawText(rect(), Qt::AlignCenter, _text);
}

}  // namespace qv::ui
