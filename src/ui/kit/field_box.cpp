/*
 * Gives fields a common look: one function paints the outlined box, the other starts the column
 * with its label. The painter is opened on the widget itself, so call paintFieldBox from that
 * widget's paint event, before drawing its contents.
 */
#include "ui/kit/field_box.h"

#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

namespace qv::ui {

void paintFieldBox(QWidget* box, bool focused, bool error) {
    const auto& t = ThemeController::current();
    QPainter p(box);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = focused ? t.textField.focusedWidth : 1;
    // A pen straddles its path, so half its width is taken off each side: a width of 2 insets by
    // 1.
    const QRectF r = QRectF(box->rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath path;
    path.addRoundedRect(r, t.textField.radius, t.textField.radius);
    p.fillPath(path, t.textField.fill);
    // An error outranks focus for the colour, while the thickness follows focus alone.
    const QColor border = error ? t.colors.error : focused ? t.textField.focusedBorder : t.textField.border;
    p.setPen(QPen(border, w));
    p.drawPath(path);
}

QVBoxLayout* fieldColumn(QWidget* field, const QString& labelText, Text*& label) {
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label = new Text(labelText, TextRole::BodySmall, field);
    label->setColorRole(ColorRole::OnSurfaceVariant);
    label->setVisible(!labelText.isEmpty());
    column->addWidget(label);
    return column;
}

}  // namespace qv::ui
