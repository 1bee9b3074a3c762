/*
 * Draws a rounded bar with a shadow, holding a bag icon, a label and an arrow, and emits tapped()
 * when the left button is released over it.
 */
#include "features/customer/customer_cart_bar.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::customer {

CustomerCartBar::CustomerCartBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(60);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 16, 0);
    row->setSpacing(12);
    auto* bag = new ui::IconView(QStringLiteral("shopping_bag"), 24);
    bag->setColorRole(ColorRole::OnPrimary);
    row->addWidget(bag);
    _label = new ui::Text(QString(), TextRole::TitleMedium);
    _label->setWeight(700);
    _label->setColorRole(ColorRole::OnPrimary);
    row->addWidget(_label, 1);
    auto* arrow = new ui::IconView(QStringLiteral("arrow_forward"), 24);
    arrow->setColorRole(ColorRole::OnPrimary);
    row->addWidget(arrow);
    // Colours are read while painting, so a repaint is enough to take on a new theme.
    ThemeController::onChange(this, [this] { update(); });
}

void CustomerCartBar::setLabel(const QString& label) {
    _label->setText(label);
    // This is a plain widget, so the name given to screen readers has to follow the text by hand.
    setAccessibleName(label);
}

QString CustomerCartBar::label() const { return _label->text(); }

void CustomerCartBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom inset leaves room for the shadow: with a height of 60 the bar ends at 56 and the
    // lowest shadow at 59.
    const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -4);
    // Three translucent copies overlap, so the shadow is darkest next to the bar and fades
    // downwards, where a single copy is left.
    for (int i = 3; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.translated(0, i), 18, 18);
        p.fillPath(shadow, QColor(0, 0, 0, 22));
    }
    QPainterPath path;
    path.addRoundedRect(r, 18, 18);
    p.fillPath(path, ThemeController::current().colors.primary);
}

void CustomerCartBar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the bar cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

}  // namespace qv::customer
