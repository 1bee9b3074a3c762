#include "ui/kit/chip.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv::ui {

namespace {
constexpr int kHeight = 32;
constexpr int kPadding = 12;
constexpr int kIcon = 18;
constexpr int kGap = 8;

QFont labelFont(bool selected) {
    const auto& chip = ThemeController::current().chip;
    return (selected ? chip.selectedLabelStyle : chip.labelStyle).font(QApplication::font());
}
}  // namespace

Chip::Chip(const QString& label, Kind kind, QWidget* parent) : QAbstractButton(parent), _kind(kind) {
    setText(label);
    setCheckable(kind != Kind::Action);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ThemeController::onChange(this, [this] {
        updateGeometry();
        update();
    });
}

void Chip::setIconName(const QString& name) {
    _iconName = name;
    updateGeometry();
    update();
}

void Chip::nextCheckState() {
    // A choice chip is chosen, not toggled off by a second tap: the group decides.
    if (_kind == Kind::Choice) {
        setChecked(true);
    } else {
        QAbstractButton::nextCheckState();
    }
}

QSize Chip::sizeHint() const {
    // The same size selected or not: a chip that grew when chosen would push its neighbours
    // away from the finger aiming at them. Room for the bolder label and the check mark is
    // kept in both states.
    const int label = std::max(QFontMetrics(labelFont(false)).horizontalAdvance(text()),
                               QFontMetrics(labelFont(true)).horizontalAdvance(text()));
    int w = kPadding * 2 + label;
    if (!_iconName.isEmpty() || _kind == Kind::Filter) w += kIcon + kGap;
    return {w, kHeight};
}

void Chip::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    const bool selected = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    QColor fill = selected ? theme.chip.selectedBackground : theme.chip.background;
    QColor fg = selected ? theme.chip.selectedLabel : theme.chip.label;
    if (!isEnabled()) {
        fg = theme.colors.onSurface;
        fg.setAlphaF(0.38f);
        if (selected) {
            fill = theme.colors.onSurface;
            fill.setAlphaF(0.12f);
        }
    }
    p.fillPath(path, fill);
    if (isEnabled() && (isDown() || underMouse())) {
        QColor layer = fg;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.fillPath(path, layer);
    }
    if (!selected) {
        p.setPen(QPen(theme.chip.border, 1));
        p.drawPath(path);
    }
    const QString icon = _kind == Kind::Filter && selected ? QStringLiteral("check") : _iconName;
    const QFont font = labelFont(selected);
    // The content is centred, so an unchosen filter chip does not show the check's room as a gap.
    const int content = (icon.isEmpty() ? 0 : kIcon + kGap) + QFontMetrics(font).horizontalAdvance(text());
    int x = std::max(kPadding, (width() - content) / 2);
    if (!icon.isEmpty()) {
        QColor iconColor = selected ? fg : (isEnabled() ? theme.colors.primary : fg);
        p.setFont(MaterialIcons::font(kIcon));
        p.setPen(iconColor);
        p.drawText(QRect(x, (height() - kIcon) / 2, kIcon, kIcon), Qt::AlignCenter, MaterialIcons::glyph(icon));
        x += kIcon + kGap;
    }
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QRect(x, 0, width() - x - kPadding + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace qv::ui
