/*
 * Declares the chat page's state and the two coroutines that change it, load() and send(). What is
 * visible follows from _messages, _error and _sending, so code that changes one of them has to
 * call _show() afterwards.
 */
#pragma once

#include "core/customer/chat_message.h"
#include "core/customer/customer_config.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <optional>

class QStackedWidget;
class QPlainTextEdit;

namespace qv {
class Container;
}
namespace qv::ui {
class IconButton;
class Text;
}

namespace qv::customer {

class ChatBubbleList;

// A text conversation between the signed-in customer and the branch, asked for again every
// period while the screen is open.
class CustomerChatScreen : public ui::Page {
    Q_OBJECT
public:
    // Longest message the customer can type.
    static constexpr int maxLength = 1000;

    CustomerChatScreen(Container& container, CustomerConfig config, std::chrono::milliseconds period,
                       QWidget* parent = nullptr);

    QPlainTextEdit* messageField() const { return _field; }
    ui::IconButton* sendButton() const { return _send; }
    const std::optional<QList<ChatMessage>>& messages() const { return _messages; }
    ChatBubbleList* bubbles() const { return _list; }
    QString errorText() const { return _error.value_or(QString()); }
    QString centreText() const;
    bool polling() const { return _timer.isActive(); }

    QCoro::Task<void> load();
    QCoro::Task<void> send();

private:
    void _show();

    // Kept by reference and read at each load and send, so it must outlive the page.
    Container& _container;
    CustomerConfig _config;
    // Without a value no answer has arrived yet; an empty list is a conversation with no messages.
    std::optional<QList<ChatMessage>> _messages;
    // Can be set together with _messages, when a later load or a send has failed.
    std::optional<QString> _error;
    bool _sending = false;
    // A member by value, so polling ends with the page.
    QTimer _timer;
    QStackedWidget* _area;
    QWidget* _loading;
    ui::Text* _centre;
    ChatBubbleList* _list;
    ui::Text* _errorLine;
    QPlainTextEdit* _field;
    ui::IconButton* _send;
};

}  // namespace qv::customer
