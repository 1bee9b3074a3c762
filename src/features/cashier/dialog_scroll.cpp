#include "features/cashier/dialog_scroll.h"

#include <algorithm>

namespace qv {

namespace {

// As tall as its content up to `maxHeight`, but willing to shrink on a short window, so what the
// dialog shows under it (a total, the actions) is never pushed off or overlapped.
class DialogScrollArea : public QScrollArea {
public:
    explicit DialogScrollArea(int maxHeight) : _maxHeight(maxHeight) {}

    QSize sizeHint() const override {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(content, _maxHeight)};
    }
    QSize minimumSizeHint() const override {
        return {QScrollArea::minimumSizeHint().width(), std::min(sizeHint().height(), kShortest)};
    }

private:
    static constexpr int kShortest = 160;
    int _maxHeight;
};

}  // namespace

QScrollArea* dialogScroll(QWidget* content, int maxHeight) {
    auto* scroll = new DialogScrollArea(maxHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    content->setObjectName("scrollContent");
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #scrollContent, #qt_scrollarea_viewport { background: transparent; }"));
    return scroll;
}

}  // namespace qv
