#include "ui/kit/drop_down.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>

namespace qv::ui {

namespace {

constexpr int kHeight = 48;
constexpr int kStartPadding = 14;
constexpr int kArrowSize = 24;
constexpr int kEndPadding = 8;
constexpr int kGap = 8;  // between the text and the arrow

// The open list's rows are as tall as the box itself, a finger's height, and as wide as their text.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width() + 2 * kStartPadding, std::max(base.height(), kHeight)};
    }
};

}  // namespace

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // A plain list under the box: the popup form would cover the box and hide choices behind
    // scroll arrows, where a rushed tap picks the wrong one.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setItemDelegate(new RowDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumHeight(kHeight);
    applyTextFont();
    ThemeController::onChange(this, [this] {
        applyTextFont();
        update();
    });
}

void DropDown::applyTextFont() {
    setFont(ThemeController::current().text.bodyLarge.font(font()));
    updateGeometry();
}

QSize DropDown::sizeHint() const {
    const QFontMetrics fm(font());
    int longest = fm.horizontalAdvance(QLatin1Char('x')) * 6;
    for (int i = 0; i < count(); ++i) longest = std::max(longest, fm.horizontalAdvance(itemText(i)));
    return {kStartPadding + longest + kGap + kArrowSize + kEndPadding, kHeight};
}

QSize DropDown::minimumSizeHint() const { return sizeHint(); }

void DropDown::showPopup() {
    // Every choice is offered at once, none behind a scroll.
    setMaxVisibleItems(std::max(count(), 1));
    view()->setFont(font());
    QComboBox::showPopup();
}

QRect DropDown::arrowRect() const {
    return {width() - kEndPadding - kArrowSize, (height() - kArrowSize) / 2, kArrowSize, kArrowSize};
}

QRect DropDown::textRect() const {
    return QRect(QPoint(kStartPadding, 0), QPoint(arrowRect().left() - kGap - 1, height() - 1));
}

void DropDown::paintEvent(QPaintEvent*) {
    const auto& t = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus();
    const qreal w = focused ? t.textField.focusedWidth : 1;
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), t.textField.radius, t.textField.radius);
    p.fillPath(box, t.textField.fill);
    p.setPen(QPen(focused ? t.textField.focusedBorder : t.textField.border, w));
    p.drawPath(box);

    QColor text = t.colors.onSurface;
    QColor arrow = t.colors.onSurfaceVariant;
    if (!isEnabled()) {
        text.setAlphaF(0.38f);
        arrow.setAlphaF(0.38f);
    }
    p.setPen(text);
    p.setFont(font());
    p.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, currentText());
    p.setPen(arrow);
    p.setFont(MaterialIcons::font(kArrowSize));
    p.drawText(arrowRect(), Qt::AlignCenter, MaterialIcons::glyph(QStringLiteral("arrow_drop_down")));
}

void DropDown::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

}  // namespace qv::ui
