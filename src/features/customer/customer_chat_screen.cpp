/*
 * Runs a chat that asks for its messages again and again. The constructor and a timer start
 * load(), which replaces the whole list; send() posts the typed text and then loads too. Both
 * record their outcome in _messages, _error and _sending, and _show() turns those three into what
 * is visible. A failed load therefore leaves earlier messages in place, with the error on a line
 * beneath them. The input box limits its own length and grows with its text.
 */
#include "features/customer/customer_chat_screen.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/chat_bubble_list.h"
#include "features/customer/filled_icon_button.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv::customer {
namespace {

// A message box of one to four lines that refuses text past the limit and sends on Enter
// (Shift+Enter makes a new line).
class MessageEdit : public QPlainTextEdit {
public:
    explicit MessageEdit(std::function<void()> submit) : _submit(std::move(submit)) {
        setPlaceholderText(QStringLiteral("Escribe un mensaje"));
        setTabChangesFocus(true);
        // Covers typing, pasting and clearing alike, so the height follows each change of the
        // text.
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
        fit();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Both Enter keys count. The event is not passed on, so no line break ends up in the text.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            _submit();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        QPlainTextEdit::insertFromMimeData(source);
        fit();
    }

private:
    void fit() {
        const QString text = toPlainText();
        if (text.size() > CustomerChatScreen::maxLength) {
            // The characters past the limit are dropped, wherever they were typed or pasted.
            QTextCursor cursor = textCursor();
            // Taken before setPlainText(), which puts the cursor back at the start. With 1003
            // characters and the cursor at the end, it moves to 1000; a cursor at 5 stays at 5.
            const int position = std::min(cursor.position(), CustomerChatScreen::maxLength);
            // Without the block, setPlainText() would emit textChanged and enter fit() again from
            // within.
            QSignalBlocker block(this);
            setPlainText(text.left(CustomerChatScreen::maxLength));
            cursor = textCursor();
            cursor.setPosition(position);
            setTextCursor(cursor);
        }
        // A plain text document gives its height in lines, not in pixels, and wrapped lines count
        // too. With a line spacing of 20, one line makes the box 50 high, and four or more make it
        // 110.
        const int lines = std::clamp(static_cast<int>(document()->size().height()), 1, 4);
        setFixedHeight(std::max(48, fontMetrics().lineSpacing() * lines + 30));
    }
    std::function<void()> _submit;
};

}  // namespace

CustomerChatScreen::CustomerChatScreen(Container& container, CustomerConfig config, std::chrono::milliseconds period,
                                       QWidget* parent)
    : ui::Page(QStringLiteral("Chat con el restaurante"), parent), _container(container), _config(std::move(config)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    _area = new QStackedWidget;
    _loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
    auto* centreHost = new QWidget;
    auto* centreLayout = new QVBoxLayout(centreHost);
    _centre = new ui::Text(QString(), TextRole::BodyLarge);
    _centre->setAlignment(Qt::AlignCenter);
    _centre->setWordWrap(true);
    centreLayout->addWidget(_centre);
    _list = new ChatBubbleList;
    // The order matters: _show() and centreText() know the centred text as page 1.
    _area->addWidget(_loading);
    _area->addWidget(centreHost);
    _area->addWidget(_list);
    column->addWidget(_area, 1);
    _errorLine = new ui::Text(QString(), TextRole::BodyMedium);
    _errorLine->setColorRole(ColorRole::Error);
    _errorLine->setWordWrap(true);
    _errorLine->setContentsMargins(16, 0, 16, 0);
    column->addWidget(_errorLine);
    auto* input = new QHBoxLayout;
    input->setContentsMargins(16, 0, 16, 0);
    _field = new MessageEdit([this] { detach(send()); });
    input->addWidget(_field, 1);
    _send = new FilledIconButton(QStringLiteral("send"), QStringLiteral("Enviar"));
    _send->setFixedSize(48, 48);
    connect(_send, &QToolButton::clicked, this, [this] { detach(send()); });
    input->addWidget(_send, 0, Qt::AlignBottom);
    column->addLayout(input);
    setBody(body);

    _timer.setInterval(period);
    connect(&_timer, &QTimer::timeout, this, [this] { detach(load()); });
    // The first tick comes after a full period, so the first load() is started by hand below.
    // _show() runs before it to put up the spinner.
    _timer.start();
    _show();
    detach(load());
}

// Text left over from an earlier state does not count while another page is in front.
QString CustomerChatScreen::centreText() const { return _area->currentIndex() == 1 ? _centre->text() : QString(); }

void CustomerChatScreen::_show() {
    _send->setEnabled(!_sending);
    // Nothing has arrived yet, so an error has the whole area to itself; without one the spinner
    // stays up.
    if (!_messages) {
        if (_error) {
            _centre->setText(*_error);
            _area->setCurrentIndex(1);
        } else {
            _area->setCurrentWidget(_loading);
        }
        _errorLine->hide();
        return;
    }
    // An empty conversation is a real answer, unlike no answer at all, and gets an invitation to
    // write.
    if (_messages->isEmpty()) {
        _centre->setText(QStringLiteral("Escríbenos tu duda; te respondemos por aquí."));
        _area->setCurrentIndex(1);
    } else {
        _area->setCurrentWidget(_list);
    }
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
}

QCoro::Task<void> CustomerChatScreen::load() {
    // The page may be closed during the await, so this is asked before a member is touched.
    ui::StillShown shown(this);
    CustomerApi& api = _container.read(customerApiProvider);
    try {
        QList<ChatMessage> messages = co_await api.messages(_config.branchCode);
        if (!shown) co_return;
        _messages = std::move(messages);
        _list->setMessages(*_messages);
        // A good answer also clears an error left by an earlier send().
        _error.reset();
    } catch (const ApiException& e) {
        if (!shown) co_return;
        _error = e.message();
    }
    _show();
}

QCoro::Task<void> CustomerChatScreen::send() {
    const QString text = _field->toPlainText().trimmed();
    // Enter reaches this method even while the button is disabled, so _sending is tested here as
    // well.
    if (text.isEmpty() || _sending) co_return;
    _sending = true;
    _show();
    ui::StillShown shown(this);
    CustomerApi& api = _container.read(customerApiProvider);
    std::exception_ptr unexpected;
    try {
        co_await api.sendMessage(_config.branchCode, text.left(maxLength));
        if (shown) {
            _field->clear();
            // load() handles an ApiException itself, so a failed reload shows its error but does
            // not count as a failed send. The button stays disabled until the reload is over.
            co_await load();
        }
    } catch (const ApiException& e) {
        // The field is left as it was, so the customer can try the same text again.
        if (shown) _error = e.message();
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    _sending = false;
    _show();
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
