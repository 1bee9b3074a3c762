#include "ui/kit/field_box.h"

#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace qv::ui {

void paintFieldBox(QWidget* box, bool focused, bool error) {
    const auto& t = ThemeController::current();
    QPainter p(box);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = focused ? t.textField.focusedWidth : 1;
    const QRectF r = QRectF(box->rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPainterPath path;
    path.addRoundedRect(r, t.textField.radius, t.textField.radius);
    p.fillPath(path, t.textField.fill);
    const QColor border = error ? t.colors.error : focused ? t.textField.focusedBorder : t.textField.border;
    p.setPen(QPen(border, w));
    p.drawPath(path);
}

}  // namespace qv::ui
