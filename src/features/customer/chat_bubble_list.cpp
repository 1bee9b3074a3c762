/*
 * Turns chat messages into rectangles in content coordinates and paints those that fall inside the
 * viewport. _layout() works out _rects, the content height and the scroll range from the messages
 * and the viewport width; painting, resizing and bubbleRect() go through it first. _laidOutWidth
 * remembers the width it last worked for, and -1 there forces a new layout after new messages or a
 * theme change. _rects and _messages run in parallel, so an index found in one is good for the
 * other.
 */
#include "features/customer/chat_bubble_list.h"

#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace qv::customer {
namespace {
constexpr int kMargin = 16;
constexpr int kGap = 10;
constexpr int kPadX = 14;
constexpr int kPadY = 10;
constexpr int kLabelGap = 2;

QFont bodyFont() { return ThemeController::current().text.style(TextRole::BodyLarge).font(); }
QFont labelFont() {
    QFont f = ThemeController::current().text.style(TextRole::LabelSmall).font();
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace

ChatBubbleList::ChatBubbleList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The fonts come from the theme, so a change makes the measured sizes stale. The new layout
    // waits for the next paint.
    ThemeController::onChange(this, [this] {
        _laidOutWidth = -1;
        viewport()->update();
    });
}

void ChatBubbleList::setMessages(const QList<ChatMessage>& messages) {
    _messages = messages;
    _laidOutWidth = -1;
    // The list is not scrolled by the screen when it changes.
    _layout();
    viewport()->update();
}

void ChatBubbleList::_layout() {
    const int width = viewport()->width();
    if (_laidOutWidth == width) return;
    _laidOutWidth = width;
    _rects.clear();
    const QFontMetrics bodyMetrics(bodyFont());
    const QFontMetrics labelMetrics(labelFont());
    // A viewport 400 wide allows bubbles of 300, whose text wraps at 300 - 28 = 272. Below 160 the
    // floor of 120 takes over.
    const int maxBubble = std::max(120, static_cast<int>(width * 0.75));
    int y = kMargin;
    for (const ChatMessage& m : _messages) {
        // The 100000 is a height no message should reach, so that the width alone decides where
        // lines break.
        const QRect text = bodyMetrics.boundingRect(QRect(0, 0, maxBubble - 2 * kPadX, 100000), Qt::TextWordWrap, m.body);
        const int w = std::max(text.width(), labelMetrics.horizontalAdvance(label(m))) + 2 * kPadX;
        const int h = labelMetrics.height() + kLabelGap + text.height() + 2 * kPadY;
        const int x = m.fromRestaurant ? kMargin : width - kMargin - w;
        _rects.append(QRect(x, y, w, h));
        y += h + kGap;
    }
    // y still holds the gap after the last bubble, which is taken off again. One bubble 50 high
    // gives y = 16 + 50 + 10 = 76 and a content height of 76 + 16 - 10 = 82, the bubble with a
    // margin on both sides.
    _contentHeight = y + kMargin - kGap;
    verticalScrollBar()->setRange(0, std::max(0, _contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect ChatBubbleList::bubbleRect(int index) {
    _layout();
    // An index out of range gives a null rectangle.
    return _rects.value(index);
}

void ChatBubbleList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _layout();
}

void ChatBubbleList::paintEvent(QPaintEvent*) {
    _layout();
    const auto& c = ThemeController::current().colors;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const QFont body = bodyFont();
    const QFont label = labelFont();
    const int labelHeight = QFontMetrics(label).height();
    // The first bubble in view, found by its bottom edge.
    auto first = std::lower_bound(_rects.begin(), _rects.end(), top, [](const QRect& r, int y) { return r.bottom() < y; });
    // The binary search needs bottoms in ascending order, which holds because _layout() stacks the
    // bubbles downwards. For the same reason the loop can stop at the first one that starts below
    // the view.
    for (auto it = first; it != _rects.end() && it->top() <= bottom; ++it) {
        const ChatMessage& m = _messages[static_cast<int>(it - _rects.begin())];
        const QRect r = it->translated(0, -top);
        QPainterPath path;
        path.addRoundedRect(r, 16, 16);
        p.fillPath(path, m.fromRestaurant ? c.surfaceContainerHigh : c.primaryContainer);
        const QColor ink = m.fromRestaurant ? c.onSurface : c.onPrimaryContainer;
        p.setPen(m.fromRestaurant ? c.onSurfaceVariant : c.onPrimaryContainer);
        p.setFont(label);
        // The local font hides the static method of the same name, hence this->.
        p.drawText(QRect(r.left() + kPadX, r.top() + kPadY, r.width() - 2 * kPadX, labelHeight), Qt::AlignLeft, this->label(m));
        p.setPen(ink);
        p.setFont(body);
        // Drawn as plain text: markup from anyone shows as typed.
        p.drawText(QRect(r.left() + kPadX, r.top() + kPadY + labelHeight + kLabelGap, r.width() - 2 * kPadX,
                         r.height() - 2 * kPadY - labelHeight - kLabelGap),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m.body);
    }
}

}  // namespace qv::customer
