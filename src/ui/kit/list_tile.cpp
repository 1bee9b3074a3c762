/*
 * Lays out a row of leading icon, texts and trailing widget, and turns clicks and keys into
 * clicked(). The mouse and hover handlers keep _pressed and _hovered and ask for a repaint;
 * paintEvent turns those flags into one translucent layer behind the children. Input and layers
 * depend on _tappable, which starts false, so a new tile is inert until setTappable(true).
 */
#include "ui/kit/list_tile.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/tap_guard.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv::ui {

ListTile::ListTile(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 8, 16, 8);
    _row->setSpacing(16);
    _leading = new IconView({}, 24, this);
    _leading->setColorRole(ColorRole::OnSurfaceVariant);
    _leading->hide();
    _row->addWidget(_leading, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new Text(title, TextRole::BodyLarge, this);
    _title->setWordWrap(true);
    _subtitle = new Text(subtitle, TextRole::BodyMedium, this);
    _subtitle->setColorRole(ColorRole::OnSurfaceVariant);
    _subtitle->setWordWrap(true);
    // A hidden subtitle takes neither height nor spacing, so a tile without one has its title
    // centred alone.
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _row->addLayout(texts, 1);
    setMinimumHeight(56);
    ThemeController::onChange(this, [this] { update(); });
}

void ListTile::setTitle(const QString& title) { _title->setText(title); }

void ListTile::setSubtitle(const QString& subtitle) {
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

void ListTile::setLeadingIcon(const QString& iconName) {
    _leading->setIcon(iconName);
    _leading->setVisible(!iconName.isEmpty());
}

void ListTile::setTrailing(QWidget* widget) {
    // The old widget is deleted at once, which also takes it out of the row. The new widget must
    // therefore be a different one, and the call must not come from a signal of the old one. Null
    // just empties the place.
    delete _trailing;
    _trailing = widget;
    if (widget) _row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListTile::setTrailingIcon(const QString& iconName) {
    auto* icon = new IconView(iconName, 24, this);
    icon->setColorRole(ColorRole::OnSurfaceVariant);
    setTrailing(icon);
}

void ListTile::setTappable(bool tappable) {
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Tab can reach a tappable tile, which keyPressEvent needs, while a mouse click leaves the
    // focus where it was.
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
}

void ListTile::paintEvent(QPaintEvent*) {
    if (!_tappable || !isEnabled() || !(_pressed || _hovered)) return;
    const auto& theme = ThemeController::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), theme.listTileRadius, theme.listTileRadius);
    QColor layer = theme.colors.onSurface;
    layer.setAlphaF(_pressed ? 0.12f : 0.06f);
    p.fillPath(path, layer);
}

void ListTile::mousePressEvent(QMouseEvent* event) {
    if (_tappable && event->button() == Qt::LeftButton) {
        // A refused press leaves _pressed false, so the release that follows emits nothing.
        if (!TapGuard::admits(this, _title->text(), event)) return;
        _pressed = true;
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ListTile::mouseReleaseEvent(QMouseEvent* event) {
    if (_tappable && event->button() == Qt::LeftButton) {
        const bool was = _pressed;
        _pressed = false;
        update();
        // The release counts if the press began here and the pointer is still inside, so dragging
        // off cancels the tap. The signal comes last, after the pressed state is cleared.
        if (was && rect().contains(event->position().toPoint())) emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ListTile::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ListTile::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ListTile::keyPressEvent(QKeyEvent* event) {
    if (_tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qv::ui
