/*
 * Shows one order and keeps it fresh by asking the server on a timer, on the refresh button and
 * once at the start. Each of these runs load(), which stores the answer or an error and then calls
 * _show() to draw the page from _order and _error. The page is rebuilt whole at each draw, but
 * inside a scroll page that stays, so the reader's place can be put back. load() suspends while it
 * waits, so it checks that the screen is still there before it touches a member again.
 */
#include "features/customer/order_tracking_screen.h"

#include "core/async/detach.h"
#include "core/customer/customer_date_labels.h"
#include "core/customer/customer_order_text.h"
#include "core/customer/order_progress.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/amount_row.h"
#include "features/customer/centered_column.h"
#include "features/customer/gradient_header.h"
#include "features/customer/order_timeline.h"
#include "features/customer/section_title.h"
#include "features/customer/wrapped_text.h"
#include "features/orders/money.h"
#include "features/orders/quantity_label.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/divider.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/pill.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv::customer {

// Draws before the first request, so a known order appears at once and an unknown one shows the
// spinner. The timer first fires after a full period, which is why load() is also started here.
OrderTrackingScreen::OrderTrackingScreen(Container& container, QString orderId, std::optional<CustomerOrder> known,
                                         std::chrono::milliseconds period, QWidget* parent)
    : ui::Page(QStringLiteral("Tu pedido"), parent), _container(container), _orderId(std::move(orderId)),
      _order(std::move(known)) {
    addIconAction(QStringLiteral("refresh"), QStringLiteral("Actualizar"), [this] { detach(load()); });
    _timer.setInterval(period);
    connect(&_timer, &QTimer::timeout, this, [this] { detach(load()); });
    _timer.start();
    _show();
    detach(load());
}

// Searches _drawn rather than the body, because a replaced page stays a child of _content until
// its deferred deletion runs, and its texts would be listed too. The result is grouped by kind,
// texts first, then chips, then pills, and not by place on the page.
QStringList OrderTrackingScreen::texts() const {
    QStringList out;
    QWidget* shown = _drawn ? _drawn : body();
    if (!shown) return out;
    for (auto* t : shown->findChildren<ui::Text*>()) {
        if (!t->text().isEmpty()) out << t->text();
    }
    for (auto* c : shown->findChildren<ui::Chip*>()) out << c->text();
    for (auto* p : shown->findChildren<ui::Pill*>()) out << p->text();
    return out;
}

// On an ApiException _order keeps its last value, so the page goes on showing it with the error
// above the timeline, and the timer is left as it was. Other exceptions leave through the task
// without a redraw.
QCoro::Task<void> OrderTrackingScreen::load() {
    ui::StillShown shown(this);
    CustomerApi& api = _container.read(customerApiProvider);
    try {
        CustomerOrder order = co_await api.order(_orderId);
        if (!shown) co_return;
        _order = std::move(order);
        _error.reset();
        // A paid or cancelled order changes no more.
        if (_order->status == QLatin1String("pagado") || _order->status == QLatin1String("anulado")) _timer.stop();
    } catch (const ApiException& e) {
        if (!shown) co_return;
        _error = e.offline() ? QStringLiteral("Sin conexión; se reintentará.") : e.message();
    }
    _show();
}

void OrderTrackingScreen::_show() {
    // _order is never emptied once set, so this branch serves the time before the first answer: a
    // spinner, or the error if that request failed.
    if (!_order) {
        setTitle(QStringLiteral("Tu pedido"));
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        if (_error) {
            auto* t = wrappedText(*_error, TextRole::BodyLarge);
            t->setAlignment(Qt::AlignCenter);
            layout->addWidget(t);
        } else {
            layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
        }
        setBody(host);
        _content = nullptr;
        _drawn = nullptr;
        return;
    }
    const CustomerOrder& o = *_order;
    setTitle(QStringLiteral("Pedido %1").arg(o.number));
    auto* drawn = new QWidget;
    auto* column = centeredColumn(drawn, 640, 16);

    // Joined with dots below: a table called "Mesa 4" gives "Mesa 4 · Total …". The total is added
    // in every case, so the line is never empty.
    QStringList parts;
    if (o.table) parts << *o.table;
    if (o.channel == QLatin1String("llevar")) parts << QStringLiteral("Para recoger");
    if (o.channel == QLatin1String("domicilio")) parts << QStringLiteral("A domicilio");
    parts << QStringLiteral("Total %1").arg(money(o.totalCents));
    QWidget* scheduled = nullptr;
    if (o.scheduledFor) {
        const QDateTime now = _container.read(customerClockProvider)();
        scheduled = new ui::Pill(QStringLiteral("Programado para %1").arg(whenLabel(*o.scheduledFor, now)),
                             QColor(255, 255, 255, 56), QColor(Qt::white), QStringLiteral("event"));
    }
    const QString icon = o.channel == QLatin1String("domicilio") ? QStringLiteral("delivery_dining")
                         : o.channel == QLatin1String("llevar")   ? QStringLiteral("shopping_bag")
                                                                  : QStringLiteral("restaurant");
    column->addWidget(new GradientHeader(customerOrderHeadline(o), parts.join(QStringLiteral(" · ")), icon, scheduled));
    if (_error) {
        auto* e = wrappedText(*_error);
        e->setColorRole(ColorRole::Error);
        column->addWidget(e);
    }
    auto* timelineCard = new ui::Card;
    auto* timelineLayout = new QVBoxLayout(timelineCard);
    timelineLayout->setContentsMargins(16, 16, 16, 12);
    timelineLayout->addWidget(new OrderTimeline(o));
    column->addWidget(timelineCard);
    if (o.delivery) {
        auto* card = new ui::Card;
        auto* r = new QHBoxLayout(card);
        r->setContentsMargins(16, 12, 16, 12);
        r->setSpacing(12);
        r->addWidget(new ui::IconView(QStringLiteral("delivery_dining"), 26));
        auto* texts = new QVBoxLayout;
        texts->addWidget(wrappedText(customerDeliveryLabel(*o.delivery), TextRole::TitleSmall));
        if (!o.delivery->address.isEmpty()) texts->addWidget(wrappedText(o.delivery->address, TextRole::BodySmall));
        r->addLayout(texts, 1);
        column->addWidget(card);
    }
    column->addWidget(new SectionTitle(QStringLiteral("Lo que pediste"), QStringLiteral("restaurant_menu")));
    auto* lines = new ui::Card;
    auto* linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(16, 12, 16, 12);
    linesLayout->setSpacing(8);
    for (const CustomerOrderItem& item : o.items) {
        auto* r = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wrappedText(QStringLiteral("%1 × %2").arg(quantityLabel(item.quantity), item.name), TextRole::TitleSmall));
        // Modifiers and the note share one label, a line each; an item with neither gets no label,
        // and so no gap under its name.
        QStringList details;
        for (const QString& m : item.modifiers) details << QStringLiteral("+ ") + m;
        if (item.notes) details << QStringLiteral("“%1”").arg(*item.notes);
        if (!details.isEmpty()) {
            auto* d = wrappedText(details.join(QLatin1Char('\n')), TextRole::BodySmall);
            d->setColorRole(ColorRole::OnSurfaceVariant);
            texts->addWidget(d);
        }
        r->addLayout(texts, 1);
        auto* chip = new ui::Chip(customerItemStatus(item.status), ui::Chip::Kind::Action);
        // The chip is a status and not a button, so clicks pass through it.
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->addWidget(chip, 0, Qt::AlignTop);
        linesLayout->addLayout(r);
    }
    linesLayout->addWidget(new ui::Divider);
    // A zero discount or fee gets no row. The total is taken from the order as it is, not added up
    // from these rows.
    if (o.discountCents > 0) {
        linesLayout->addWidget(amountRow(o.couponCode ? QStringLiteral("Cupón %1").arg(*o.couponCode) : QStringLiteral("Descuento"),
                                   QStringLiteral("\u2212") + money(o.discountCents), ColorRole::Tertiary, TextRole::BodyLarge));
    }
    if (o.delivery && o.delivery->feeCents > 0) {
        linesLayout->addWidget(amountRow(QStringLiteral("Envío"), money(o.delivery->feeCents), std::nullopt, TextRole::BodyLarge));
    }
    linesLayout->addWidget(amountRow(QStringLiteral("Total"), money(o.totalCents), ColorRole::Primary, TextRole::TitleLarge));
    column->addWidget(lines);

    // Drawn in place: a customer reading the order keeps their place while it updates.
    if (!_content) {
        // Built at the first draw with an order; later draws swap the page inside it and leave the
        // scroll area's own widget alone.
        _content = new QWidget;
        auto* host = new QVBoxLayout(_content);
        host->setContentsMargins(0, 0, 0, 0);
        setScrollBody(_content);
    }
    // The old page goes before the new one is laid out, which shortens the column for a moment
    // and would pull the scroll bar up: its place is put back once the new page has its height.
    QScrollBar* bar = scrollArea() ? scrollArea()->verticalScrollBar() : nullptr;
    // A place still waiting to be put back is the reader's: the bar holds a clamped value meanwhile.
    const int place = _placeToKeep ? *_placeToKeep : bar ? bar->value() : 0;
    if (_drawn) {
        // deleteLater() frees the old page only later, so it must leave the layout and be hidden
        // now, or both pages would take up room.
        _content->layout()->removeWidget(_drawn);
        _drawn->hide();
        _drawn->deleteLater();
    }
    _content->layout()->addWidget(drawn);
    _drawn = drawn;
    // The new page may be laid out in steps (shorter before it is polished): the place is put
    // back at the first range that holds it.
    disconnect(_keepPlace);
    _placeToKeep.reset();
    // With place 600, a first range of 400 clamps the bar to 400 and the wait goes on; a range of
    // 900 then puts it back to 600 and ends the wait. If a poll comes in between, the 600 is taken
    // from _placeToKeep and not the 400 from the bar. At 0 the reader is at the top and there is
    // nothing to restore.
    if (bar && place > 0) {
        bar->setValue(place);
        _placeToKeep = place;
        _keepPlace = connect(bar, &QScrollBar::rangeChanged, this, [this, bar, place](int, int max) {
            if (max < place) return;
            bar->setValue(place);
            disconnect(_keepPlace);
            _placeToKeep.reset();
        });
    }
}

}  // namespace qv::customer
