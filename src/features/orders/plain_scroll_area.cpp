/*
 * Wraps a content widget in a frameless, see-through scroll area whose size hint follows the
 * content's height up to a cap. The constructor puts an event filter on the content, so a layout
 * request there makes the surrounding layout ask for the hint again; a new cap does the same.
 */
#include "features/orders/plain_scroll_area.h"

#include <QEvent>
#include <QLayout>

namespace qv {

PlainScrollArea::PlainScrollArea(QWidget* content, int maxHeight, QWidget* parent)
    : QScrollArea(parent), _maxHeight(maxHeight) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Only the viewport and the content itself: a rule without a selector would reach every
    // child and take the tonal and filled buttons' backgrounds too.
    viewport()->setObjectName(QStringLiteral("plainScrollViewport"));
    viewport()->setStyleSheet(
        QStringLiteral("#plainScrollViewport, #plainScrollViewport > QWidget { background: transparent; }"));
    content->setAutoFillBackground(false);
    setWidget(content);
    content->installEventFilter(this);
}

void PlainScrollArea::setMaxContentHeight(int height) {
    _maxHeight = height;
    updateGeometry();
}

QSize PlainScrollArea::sizeHint() const {
    QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const int w = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
    // Content that wraps has no fixed height, so it is measured at the viewport's current width.
    // With a cap of 360, content 500 high asks for 360 and content 200 high for 200.
    int h = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    if (h <= 0) h = content->sizeHint().height();
    return {content->sizeHint().width(), std::min(h, _maxHeight)};
}

// Content 80 high keeps 80 as its minimum; taller content may be squeezed to 120 and scrolls.
QSize PlainScrollArea::minimumSizeHint() const { return {0, std::min(sizeHint().height(), 120)}; }

bool PlainScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace qv
