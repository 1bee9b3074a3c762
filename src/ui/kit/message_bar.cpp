#include "ui/kit/message_bar.h"

#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

namespace {
QPointer<MessageBar>& applicationBar() {
    static QPointer<MessageBar> bar;
    return bar;
}
}  // namespace

MessageBar::MessageBar(QWidget* host) : QWidget(host), _host(host) {
    if (!applicationBar()) applicationBar() = this;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    _text = new Text({}, TextRole::BodyMedium, this);
    _text->setWordWrap(true);
    _action = new Button({}, Button::Variant::Text, this);
    _action->hide();
    _close = new IconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), this);
    _close->hide();
    row->addWidget(_text, 1);
    row->addWidget(_action);
    row->addWidget(_close);
    setMinimumHeight(48);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &MessageBar::hideMessage);
    connect(_action, &QPushButton::clicked, this, [this] {
        auto action = _onAction;
        hideMessage();
        if (action) action();
    });
    connect(_close, &QToolButton::clicked, this, &MessageBar::hideMessage);
    host->installEventFilter(this);
    applyTheme();
    ThemeController::onChange(this, [this] { applyTheme(); });
    QWidget::hide();
}

MessageBar::~MessageBar() {
    if (applicationBar() == this) applicationBar() = nullptr;
}

MessageBar* MessageBar::of(const QWidget* widget) {
    if (widget) {
        if (auto* window = widget->window()) {
            if (auto* bar = window->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) return bar;
        }
    }
    return applicationBar();
}

void MessageBar::applyTheme() {
    const auto& t = ThemeController::current();
    _text->setFont(t.messageBar.textStyle.font(QApplication::font()));
    _text->setColor(t.messageBar.text);
    _close->setIconColor(t.messageBar.text);
    // The action reads on the inverse surface in the inverse primary, as Material does.
    _action->setStyleSheet(QStringLiteral("color: %1;").arg(t.colors.inversePrimary.name()));
    update();
}

void MessageBar::showMessage(const Message& message) {
    _timer.stop();
    _text->setText(message.text);
    _onAction = message.onAction;
    _action->setText(message.actionLabel);
    _action->setVisible(!message.actionLabel.isEmpty());
    _close->setVisible(message.showClose);
    _showing = true;
    place();
    QWidget::show();
    raise();
    if (message.durationMs) _timer.start(*message.durationMs);
}

void MessageBar::hideMessage() {
    _timer.stop();
    if (!_showing) return;
    _showing = false;
    _onAction = nullptr;
    QWidget::hide();
    emit messageHidden();
}

QString MessageBar::text() const { return _showing ? _text->text() : QString(); }

void MessageBar::place() {
    if (!_host) return;
    const int width = std::min(_host->width() - 32, 600);
    const int height = std::max(minimumHeight(), layout()->heightForWidth(width));
    setGeometry((_host->width() - width) / 2, _host->height() - height - 16, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
    const auto& t = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), t.messageBar.radius, t.messageBar.radius);
    p.fillPath(path, t.messageBar.background);
}

}  // namespace qv::ui
