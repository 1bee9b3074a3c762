/*
 * Builds the spinner and message pages once and keeps them for the view's lifetime, while the
 * content page comes from the caller and can be replaced. Each show method records the state and
 * then switches page. The state is stored apart from the current page, so content can be requested
 * before it exists and appears when setContent() supplies it.
 */
#include "ui/kit/state_view.h"

#include "ui/kit/spinner.h"
#include "ui/kit/text.h"

#include <QVBoxLayout>

namespace qv::ui {

StateView::StateView(QWidget* parent) : QStackedWidget(parent) {
    _loading = new QWidget(this);
    auto* l = new QVBoxLayout(_loading);
    l->addStretch();
    l->addWidget(new Spinner(40, _loading), 0, Qt::AlignCenter);
    l->addStretch();
    addWidget(_loading);

    _message = new QWidget(this);
    auto* m = new QVBoxLayout(_message);
    m->setContentsMargins(24, 24, 24, 24);
    m->addStretch();
    _messageText = new Text({}, TextRole::BodyLarge, _message);
    _messageText->setAlignment(Qt::AlignCenter);
    _messageText->setWordWrap(true);
    _detailText = new Text({}, TextRole::BodyMedium, _message);
    _detailText->setColorRole(ColorRole::OnSurfaceVariant);
    _detailText->setAlignment(Qt::AlignCenter);
    _detailText->setWordWrap(true);
    m->addWidget(_messageText);
    m->addWidget(_detailText);
    m->addStretch();
    addWidget(_message);
    showLoading();
}

void StateView::setContent(QWidget* content) {
    if (_content) {
        removeWidget(_content);
        // removeWidget() only takes the page out of the stack, so it is deleted here. The deletion
        // is immediate: don't call this from a handler of the old content.
        delete _content;
    }
    _content = content;
    if (content) addWidget(content);
    // Removing the old page made the stack fall back to another one, so the new content must be
    // selected again. In the other states it waits unseen.
    if (_state == State::Content && content) setCurrentWidget(content);
}

void StateView::showLoading() {
    _state = State::Loading;
    setCurrentWidget(_loading);
}

void StateView::showMessage(const QString& text, const QString& detail) {
    _state = State::Message;
    _messageText->setText(text);
    _detailText->setText(detail);
    // An empty second line is hidden so that it takes no space and the message stays centred.
    _detailText->setVisible(!detail.isEmpty());
    setCurrentWidget(_message);
}

void StateView::showContent() {
    _state = State::Content;
    // Without content the previous page stays visible, although the state is already Content.
    if (_content) setCurrentWidget(_content);
}

QString StateView::messageText() const { return _messageText->text(); }
QString StateView::detailText() const { return _detailText->text(); }

}  // namespace qv::ui
