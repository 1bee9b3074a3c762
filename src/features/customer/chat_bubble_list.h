#pragma once

#include "core/customer/chat_message.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>

namespace qv::customer {

// The conversation as bubbles, drawn directly: the restaurant's at the left labelled
// "Restaurante", the customer's at the right labelled "Tú". Bodies are plain text. Only the
// bubbles in view are painted, so long conversations show at once.
class ChatBubbleList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ChatBubbleList(QWidget* parent = nullptr);

    void setMessages(const QList<ChatMessage>& messages);
    int count() const { return static_cast<int>(_messages.size()); }
    const ChatMessage& message(int index) const { return _messages[index]; }
    static QString label(const ChatMessage& message) {
        return message.fromRestaurant ? QStringLiteral("Restaurante") : QStringLiteral("Tú");
    }
    // Where the bubble stands in the content (for tests of left and right).
    QRect bubbleRect(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _layout();

    QList<ChatMessage> _messages;
    QList<QRect> _rects;  // bubble rectangles in content coordinates
    int _laidOutWidth = -1;
    int _contentHeight = 0;
};

}  // namespace qv::customer
