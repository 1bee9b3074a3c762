#include "ui/kit/button.h"

#include "ui/kit/material_icons.h"
#include "ui/kit/tap_guard.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QStyle>

#include <optional>

namespace qv::ui {

namespace {
const char* variantName(Button::Variant v) {
    switch (v) {
        case Button::Variant::Filled: return "filled";
        case Button::Variant::Tonal: return "tonal";
        case Button::Variant::Outlined: return "outlined";
        case Button::Variant::Text: return "text";
        case Button::Variant::Elevated: return "elevated";
    }
    return "filled";
}
}  // namespace

Button::Button(const QString& text, Variant variant, QWidget* parent) : QPushButton(text, parent), _variant(variant) {
    setCursor(Qt::PointingHandCursor);
    refresh();
    ThemeController::onChange(this, [this] { refresh(); });
}

Button::Button(const QString& iconName, const QString& text, Variant variant, QWidget* parent)
    : Button(text, variant, parent) {
    setIconName(iconName);
}

void Button::setVariant(Variant variant) {
    _variant = variant;
    refresh();
}

void Button::setIconName(const QString& name) {
    _iconName = name;
    refresh();
}

void Button::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) refresh();
}

void Button::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !TapGuard::admits(this, text(), event)) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void Button::refresh() {
    const auto& t = ThemeController::current();
    setProperty("variant", QString::fromLatin1(variantName(_variant)));
    // Re-polish only a polished button, for the new variant. The style sheet style remembers
    // the font a widget has at its first polish and puts it back on every polish: a polish
    // before the first show would remember the default font, so the first polish is left to
    // Qt, and the font is set after any polish.
    if (testAttribute(Qt::WA_WState_Polished)) {
        style()->unpolish(this);
        style()->polish(this);
    }
    TextStyle ts = _variant == Variant::Filled ? t.buttons.filledText : t.text.labelLarge;
    setFont(ts.font(QApplication::font()));
    if (_iconName.isEmpty()) {
        setIcon(QIcon());
        return;
    }
    QColor c;
    switch (_variant) {
        case Variant::Filled: c = t.colors.onPrimary; break;
        case Variant::Tonal: c = t.colors.onSecondaryContainer; break;
        default: c = t.colors.primary; break;
    }
    if (!isEnabled()) {
        c = t.colors.onSurface;
        c.setAlphaF(0.38f);
    }
    setIcon(MaterialIcons::icon(_iconName, c, 18));
    setIconSize(QSize(18, 18));
}

}  // namespace qv::ui
