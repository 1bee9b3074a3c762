/*
 * Turns a text style and a colour choice into the label's font and palette. The role, weight and
 * colour setters store their value and run refresh(), as does a theme change, so the look is
 * rebuilt from the stored fields. QLabel's own painting and the elided painting both read the
 * colour from the palette.
 */
#include "ui/kit/text.h"

#include "ui/kit/content_color.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace qv::ui {

Text::Text(const QString& text, TextRole role, QWidget* parent) : QLabel(parent), _role(role) {
    setTextFormat(Qt::PlainText);
    setText(text);
    refresh();
    ThemeController::onChange(this, [this] { refresh(); });
}

void Text::setRole(TextRole role) {
    _role = role;
    refresh();
}

void Text::setWeight(int weight) {
    _weight = weight;
    refresh();
}

void Text::setColorRole(std::optional<ColorRole> role) {
    _colorRole = role;
    refresh();
}

void Text::setColor(std::optional<QColor> color) {
    _color = color;
    refresh();
}

void Text::setElided(bool elided) {
    _elided = elided;
    if (elided) setWordWrap(false);
    updateGeometry();
    update();
}

void Text::refresh() {
    const auto& theme = ThemeController::current();
    TextStyle style = theme.text.style(_role);
    if (_weight) style.weight = *_weight;
    setFont(style.font(QApplication::font()));
    refreshColor();
}

void Text::refreshColor() {
    // A fixed colour wins over the colour role, and the role over the colour inherited from the
    // parent.
    const QColor c = _color ? *_color : _colorRole ? ThemeController::current().colors.role(*_colorRole) : ContentColor::of(this);
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, c);
    p.setColor(QPalette::Inactive, QPalette::WindowText, c);
    QColor disabled = c;
    disabled.setAlphaF(0.38f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    setPalette(p);
    update();
}

bool Text::event(QEvent* event) {
    // The inherited colour depends on the parent, so a label built without one, or moved, must
    // look it up again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) refreshColor();
    return QLabel::event(event);
}

// QLabel would ask for room for its text; an elided label has to accept less, or a layout would
// not squeeze it enough to need the ellipsis.
QSize Text::minimumSizeHint() const {
    if (!_elided) return QLabel::minimumSizeHint();
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("…")) + 4, fm.height()};
}

void Text::paintEvent(QPaintEvent* event) {
    if (!_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(r, static_cast<int>(alignment()), shown);
}

}  // namespace qv::ui
