/*
 * Holds one content widget under a painted drag handle and fits the sheet to the bottom of the
 * area it is given. Changing the content asks for a new layout, and placeIn derives the size from
 * what the layout wants.
 */
#include "ui/kit/bottom_sheet.h"

#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv::ui {

BottomSheet::BottomSheet(QWidget* parent) : OverlayPanel(parent) {
    _column = new QVBoxLayout(this);
    // 22 above the handle, 4 for the handle and 16 below it; the first two must match paintEvent.
    _column->setContentsMargins(0, 22 + 4 + 16, 0, 16);  // room for the drag handle
    _column->setSpacing(0);
    ThemeController::onChange(this, [this] { update(); });
}

void BottomSheet::setContent(QWidget* content) {
    if (_content) {
        _column->removeWidget(_content);
        _content->deleteLater();
    }
    _content = content;
    if (content) _column->addWidget(content);
    relayout();
}

void BottomSheet::placeIn(const QRect& area) {
    const int w = std::min(_maxWidth, area.width());
    // Wrapped text grows taller as the sheet narrows, so the height is asked for at the final
    // width.
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
    const int h = std::min(wanted, area.height() * 9 / 10);
    // QRect::bottom() is the last row inside, hence the + 1. In a 1000 x 800 area the default
    // sheet is 640 wide, starts at x 180 and is at most 720 high.
    setGeometry(area.x() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
}

void BottomSheet::paintEvent(QPaintEvent*) {
    const auto& t = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = t.bottomSheet.radius;
    QPainterPath path;
    path.moveTo(0, height());
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
    path.lineTo(width() - r, 0);
    path.arcTo(QRectF(width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(width(), height());
    path.closeSubpath();
    p.fillPath(path, t.bottomSheet.background);
    // Drag handle: 32 x 4, onSurfaceVariant at 40 %, 22 from the top.
    QColor handle = t.colors.onSurfaceVariant;
    handle.setAlphaF(0.4f);
    QPainterPath h;
    h.addRoundedRect(QRectF((width() - 32) / 2.0, 22, 32, 4), 2, 2);
    p.fillPath(h, handle);
}

}  // namespace qv::ui
