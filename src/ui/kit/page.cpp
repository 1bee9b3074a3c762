/*
 * Lays out a screen as a column with the app bar on top and the body filling the rest, while the
 * floating button lies outside the layout and is positioned by hand. Title, actions and tabs are
 * passed straight to the app bar, which also starts the way out: its back click calls finish(),
 * which asks the navigator to pop the page. Scrolling drives the bar's elevation.
 */
#include "ui/kit/page.h"

#include "ui/kit/app_bar.h"
#include "ui/kit/floating_button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv::ui {

Page::Page(const QString& title, QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _appBar = new AppBar(title, this);
    _layout->addWidget(_appBar);
    connect(_appBar, &AppBar::backClicked, this, [this] { finish(); });
    // Gives the page an empty body from the start. It has to follow the creation of the layout and
    // the app bar, since setBody() uses both.
    setBody(new QWidget(this));
    ThemeController::onChange(this, [this] { update(); });
}

void Page::setTitle(const QString& title) { _appBar->setTitle(title); }
QString Page::title() const { return _appBar->title(); }

void Page::setBody(QWidget* body) {
    if (_body) {
        _layout->removeWidget(_body);
        // Deletion waits for the event loop, so a handler running inside the old body can replace
        // it.
        _body->deleteLater();
    }
    // Null when the body is not itself a scroll area, so scrollArea() doesn't keep pointing at a
    // replaced one.
    _scroll = qobject_cast<QScrollArea*>(body);
    _body = body;
    body->setParent(this);
    _layout->addWidget(body, 1);
    // Clears the elevation left by the previous body, whose scroll bar will no longer report a
    // return to the top.
    _appBar->setElevated(false);
    // A newly parented body is stacked above its older siblings and would cover the button.
    if (_fab) _fab->raise();
}

void Page::setScrollBody(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->setObjectName(QStringLiteral("qvScrollContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    // Stops the viewport from painting its own background over the surface colour drawn by
    // paintEvent().
    scroll->viewport()->setAutoFillBackground(false);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { _appBar->setElevated(value > 0); });
    setBody(scroll);
}

IconButton* Page::addIconAction(const QString& iconName, const QString& tooltip, std::function<void()> action) {
    return _appBar->addIconAction(iconName, tooltip, std::move(action));
}

void Page::addActionWidget(QWidget* widget) { _appBar->addActionWidget(widget); }

QTabBar* Page::setTabs(const QStringList& labels) { return _appBar->setTabs(labels); }
QTabBar* Page::tabBar() const { return _appBar->tabBar(); }

FloatingButton* Page::setFloatingButton(const QString& iconName, const QString& label, std::function<void()> action) {
    removeFloatingButton();
    _fab = new FloatingButton(iconName, label, this);
    connect(_fab, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    _fab->show();
    _fab->raise();
    placeFloatingButton();
    return _fab;
}

void Page::removeFloatingButton() {
    if (!_fab) return;
    _fab->hide();
    _fab->deleteLater();
    _fab = nullptr;
}

void Page::finish(const QVariant& result) {
    // Outside a navigator this does nothing.
    if (auto* nav = Navigator::of(this)) nav->pop(this, result);
}

void Page::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloatingButton();
}

void Page::placeFloatingButton() {
    if (!_fab) return;
    const QSize s = _fab->sizeHint();
    // Keeps a 16 pixel margin at the right and bottom: on a 400 x 800 page, a 56 x 56 button goes
    // to (328, 728).
    _fab->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
}

void Page::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ThemeController::current().colors.surface);
}

}  // namespace qv::ui
