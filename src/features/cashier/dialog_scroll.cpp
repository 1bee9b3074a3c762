#include "features/cashier/dialog_scroll.h"

#include <algorithm>

namespace qv {

QScrollArea* dialogScroll(QWidget* content, int maxHeight) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    content->setObjectName("scrollContent");
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #scrollContent, #qt_scrollarea_viewport { background: transparent; }"));
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), maxHeight));
    return scroll;
}

}  // namespace qv
