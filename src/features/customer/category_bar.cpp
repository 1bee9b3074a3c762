/*
 * Shows a row of chips that scrolls sideways inside a bar which paints its own background. The
 * inner widgets are transparent, so the surface colour and the shadow drawn in paintEvent() show
 * behind the chips. Adding a chip also fixes the bar's height again from the row's size.
 */
#include "features/customer/category_bar.h"

#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace qv::customer {

CategoryBar::CategoryBar(QWidget* parent) : QWidget(parent) {
    _row = new QWidget;
    _row->setObjectName(QStringLiteral("qvScrollContent"));
    _row->setAttribute(Qt::WA_TranslucentBackground);
    _chips = new QHBoxLayout(_row);
    _chips->setContentsMargins(16, 8, 16, 8);
    _chips->setSpacing(8);
    // Keeps the chips to the left and must remain the last item, because addChip() inserts before
    // it.
    _chips->addStretch();
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_row);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
    // Colours are read at paint time, so a repaint is enough after a theme change.
    ThemeController::onChange(this, [this] { update(); });
}

void CategoryBar::addChip(QWidget* chip) {
    // With three chips and the stretch the count is 4, so the new chip goes in at index 3, just
    // before the stretch.
    _chips->insertWidget(_chips->count() - 1, chip);
    setFixedHeight(sizeHint().height());
}

void CategoryBar::setSideMargin(int margin) {
    _chips->setContentsMargins(margin, 8, margin, 8);
}

QSize CategoryBar::sizeHint() const {
    // One row of chips, with room for the sideways scroll bar when the chips overflow.
    return {_row->sizeHint().width(), _row->sizeHint().height() + _scroll->horizontalScrollBar()->sizeHint().height()};
}

void CategoryBar::setLifted(bool lifted) {
    // Repeated calls with the same state cost no repaint.
    if (lifted == _lifted) return;
    _lifted = lifted;
    update();
}

void CategoryBar::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    QPainter p(this);
    p.fillRect(rect(), theme.colors.role(ColorRole::Surface));
    if (_lifted) {
        QColor shade = theme.colors.shadow;
        shade.setAlphaF(0.22f);
        p.fillRect(QRect(0, height() - 2, width(), 2), shade);
    }
}

}  // namespace qv::customer
