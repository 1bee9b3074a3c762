/*
 * Shows an icon button with a count badge, fed by the set of sold-out ids from soldOutProvider.
 * Each new state of that set renews the count, the badge's text and whether it shows, then places
 * the badge again. A click opens a new SoldOutSheet over this widget.
 */
#include "features/menu/sold_out_button.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "features/menu/sold_out_sheet.h"
#include "features/orders/floor_providers.h"
#include "ui/kit/badge.h"
#include "ui/kit/icon_button.h"

namespace qv {

SoldOutButton::SoldOutButton(Container& container, QWidget* parent) : QWidget(parent), _container(container) {
    _button = new ui::IconButton(QStringLiteral("no_food"), QStringLiteral("Platillos agotados"), this);
    _badge = new ui::Badge(QString(), this);
    _badge->hide();
    // The button sits 4 pixels down, so the badge can stand above its top and past its right edge.
    setFixedSize(_button->sizeHint() + QSize(8, 4));
    connect(_button, &QAbstractButton::clicked, this, [this] {
        auto* sheet = new SoldOutSheet(_container);
        detach([](SoldOutSheet* s, QPointer<SoldOutButton> self) -> QCoro::Task<void> {
            if (!self) {
                delete s;
                co_return;
            }
            co_await s->exec(self);
        }(sheet, this));
    });
    _container.watch(soldOutProvider, this, [this](const AsyncValue<QSet<qint64>>& v) {
        // A state without a value counts as 0, which also hides the badge.
        _count = v.hasValue() ? static_cast<int>(v.valueOrNull()->size()) : 0;
        _badge->setText(QString::number(_count));
        _badge->setVisible(_count > 0);
        _badge->adjustSize();
        // The badge's width follows its number, so it is placed against the right edge again; the
        // handler never reads its event.
        resizeEvent(nullptr);
    });
}

void SoldOutButton::resizeEvent(QResizeEvent*) {
    _button->move(0, 4);
    _badge->move(width() - _badge->sizeHint().width(), 0);
}

}  // namespace qv
