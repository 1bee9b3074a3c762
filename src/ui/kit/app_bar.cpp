/*
 * Arranges a back button, a title and actions in one row, with an optional tab strip below, and
 * paints the background and shadow line. The title's font and colour are pushed into its label at
 * construction and again on a theme change, while paintEvent reads the theme as it draws. A click
 * on the back button is only passed on as backClicked.
 */
#include "ui/kit/app_bar.h"

#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv::ui {

AppBar::AppBar(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 8, 8, 8);
    row->setSpacing(4);
    _back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Volver"), this);
    // Hidden until setBackVisible(true). The fixed gap after it stays in the row, keeping the
    // title off the left edge.
    _back->hide();
    _title = new Text(title, TextRole::TitleLarge, this);
    _title->setElided(true);
    _title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _actions = new QHBoxLayout;
    _actions->setSpacing(4);
    row->addWidget(_back);
    row->addSpacing(12);
    row->addWidget(_title, 1);
    row->addLayout(_actions);
    column->addLayout(row);
    setMinimumHeight(64);
    connect(_back, &QToolButton::clicked, this, &AppBar::backClicked);

    const auto applyTitleStyle = [this] {
        const auto& t = ThemeController::current().appBar.title;
        _title->setFont(t.font(QApplication::font()));
        _title->setColor(t.color);
        update();
    };
    applyTitleStyle();
    ThemeController::onChange(this, applyTitleStyle);
}

void AppBar::setTitle(const QString& title) { _title->setText(title); }
QString AppBar::title() const { return _title->text(); }

void AppBar::setBackVisible(bool visible) { _back->setVisible(visible); }

// The click connection owns the callback, so it goes when the button does; an empty callback is
// allowed. The bar owns the returned button, which clearActions deletes.
IconButton* AppBar::addIconAction(const QString& iconName, const QString& tooltip, std::function<void()> action) {
    auto* b = new IconButton(iconName, tooltip, this);
    connect(b, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    addActionWidget(b);
    return b;
}

void AppBar::addActionWidget(QWidget* widget) {
    widget->setParent(this);
    _actions->addWidget(widget, 0, Qt::AlignVCenter);
}

void AppBar::clearActions() {
    // takeAt hands over the layout item, so it is deleted here, and the loop ends when the layout
    // is empty. Widgets go through deleteLater so that an action can clear the bar from its own
    // click.
    while (QLayoutItem* item = _actions->takeAt(0)) {
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
}

QList<QWidget*> AppBar::actionWidgets() const {
    QList<QWidget*> out;
    for (int i = 0; i < _actions->count(); ++i) {
        if (auto* w = _actions->itemAt(i)->widget()) out << w;
    }
    return out;
}

// The tab bar is created on first use and then reused, so its pointer and connections survive new
// labels. Refilling selects the first tab again and can emit currentChanged on the way. An empty
// list hides the strip.
QTabBar* AppBar::setTabs(const QStringList& labels) {
    if (!_tabs) {
        _tabs = new QTabBar(this);
        _tabs->setExpanding(true);
        _tabs->setDrawBase(false);
        _tabs->setDocumentMode(true);
        static_cast<QVBoxLayout*>(layout())->addWidget(_tabs);
    }
    while (_tabs->count() > 0) _tabs->removeTab(0);
    for (const auto& l : labels) _tabs->addTab(l);
    _tabs->setVisible(!labels.isEmpty());
    return _tabs;
}

void AppBar::setElevated(bool elevated) {
    // A repeated value costs no repaint, so this can be called on every scroll step.
    if (elevated == _elevated) return;
    _elevated = elevated;
    update();
}

void AppBar::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    QPainter p(this);
    p.fillRect(rect(), theme.appBar.background);
    if (_elevated) {
        QColor shade = theme.colors.shadow;
        shade.setAlphaF(0.18f);
        p.fillRect(QRect(0, height() - 1, width(), 1), shade);
    }
}

}  // namespace qv::ui
