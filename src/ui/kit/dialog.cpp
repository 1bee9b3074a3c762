/*
 * Builds a panel from a column of title, content and button row, and turns whatever closes it into
 * a QVariant. Buttons and option rows pass their value to finish(), and the coroutine waiting on
 * exec() receives it; an invalid QVariant means nothing was chosen. The two helpers at the end
 * fill a dialog completely before awaiting it, then translate that QVariant into a bool or an
 * index.
 */
#include "ui/kit/dialog.h"

#include "ui/kit/list_tile.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv::ui {

Dialog::Dialog(const QString& title, QWidget* parent) : OverlayPanel(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(24, 24, 24, 20);
    _column->setSpacing(16);
    _title = new Text(title, TextRole::HeadlineSmall, this);
    _title->setWordWrap(true);
    _title->setVisible(!title.isEmpty());
    _column->addWidget(_title);
    _actionRow = new QHBoxLayout;
    _actionRow->setSpacing(8);
    // The stretch goes in first, so buttons added later gather at the end of the row.
    _actionRow->addStretch();
    _column->addLayout(_actionRow);
    ThemeController::onChange(this, [this] { update(); });
}

void Dialog::setContent(QWidget* content) {
    if (_content) {
        _column->removeWidget(_content);
        // Deletion waits for the event loop, so content can be replaced from one of its own signal
        // handlers.
        _content->deleteLater();
    }
    _content = content;
    // Index 1 is just below the title, which keeps index 0 even while hidden. The stretch factor
    // gives the content the spare height.
    if (content) _column->insertWidget(1, content, 1);
    relayout();
}

Text* Dialog::setText(const QString& text) {
    auto* label = new Text(text, TextRole::BodyMedium);
    label->setColorRole(ColorRole::OnSurfaceVariant);
    label->setWordWrap(true);
    setContent(label);
    return label;
}

Button* Dialog::addAction(const QString& label, const QVariant& result, Button::Variant variant) {
    auto* b = new Button(label, variant, this);
    connect(b, &QPushButton::clicked, this, [this, result] { finish(result); });
    _actionRow->addWidget(b);
    _actions << b;
    return b;
}

Button* Dialog::action(const QString& label) const {
    for (auto* b : _actions) {
        if (b->text() == label) return b;
    }
    return nullptr;
}

void Dialog::placeIn(const QRect& area) {
    const int w = std::min(_width, area.width() - 48);
    // Wrapped text grows taller as it narrows, so the height is asked for the final width. In an
    // area 400 wide, w is min(420, 352) = 352, leaving 24 on each side.
    const int h = std::min(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height(),
                           area.height() - 48);
    setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

void Dialog::paintEvent(QPaintEvent*) {
    const auto& t = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), t.dialog.radius, t.dialog.radius);
    p.fillPath(path, t.dialog.background);
}

QCoro::Task<bool> confirm(QWidget* screen, const QString& title, const QString& text, const QString& cancelLabel,
                          const QString& confirmLabel) {
    auto* dialog = new Dialog(title);
    dialog->setText(text);
    dialog->addAction(cancelLabel, false);
    dialog->addAction(confirmLabel, true);
    const QVariant answer = co_await dialog->exec(screen);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<std::optional<int>> chooseOption(QWidget* screen, const QString& title, const QStringList& options) {
    auto* dialog = new Dialog(title);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < options.size(); ++i) {
        auto* tile = new ListTile(options[i]);
        tile->setTappable(true);
        QObject::connect(tile, &ListTile::clicked, dialog, [dialog, i] { dialog->finish(i); });
        column->addWidget(tile);
    }
    dialog->setContent(list);
    const QVariant chosen = co_await dialog->exec(screen);
    // Tested before toInt(), which would turn a dismissal into 0, the index of the first option.
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toInt();
}

}  // namespace qv::ui
