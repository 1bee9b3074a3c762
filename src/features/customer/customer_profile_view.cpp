/*
 * Builds the customer's profile page as one column of sections: points, quick actions,
 * reservations, orders, point movements, account and logout. Menu, reservations and account arrive
 * through container watchers, while load() fetches the orders; each source stores its result in a
 * member and then calls _rebuild(), which throws the column away and draws it again from those
 * members. Because a redraw or a closed page can come while a request is pending, the coroutines
 * take their arguments by value and check that the view is still shown before using it. Cancelling
 * a reservation returns to the page through the reservations watcher, and reordering fills the
 * cart and moves on to checkout.
 */
#include "features/customer/customer_profile_view.h"

#include "core/async/detach.h"
#include "core/customer/customer_date_labels.h"
#include "core/customer/customer_order_text.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/account_security_card.h"
#include "features/customer/customer_chat_screen.h"
#include "features/customer/customer_checkout_screen.h"
#include "features/customer/friendly_empty.h"
#include "features/customer/gift_card_balance_sheet.h"
#include "features/customer/gradient_header.h"
#include "features/customer/order_tracking_screen.h"
#include "features/customer/reservation_done_screen.h"
#include "features/customer/reservation_screen.h"
#include "features/customer/reservation_status_pill.h"
#include "features/customer/section_title.h"
#include "features/customer/wrapped_text.h"
#include "features/orders/money.h"
#include "features/orders/quantity_label.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pill.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::customer {
namespace {

QWidget* retryRow(const QString& message, std::function<void()> retry) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(wrappedText(message), 1);
    auto* button = new ui::Button(QStringLiteral("Reintentar"), ui::Button::Variant::Text);
    // The row itself is the connection's context, so the callback is dropped together with the row
    // when the column is rebuilt.
    QObject::connect(button, &QPushButton::clicked, w, std::move(retry));
    row->addWidget(button);
    return w;
}

QWidget* spinner() {
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->addWidget(new ui::Spinner, 0, Qt::AlignCenter);
    return host;
}

// Rethrows the stored exception so that its type can pick the text: an ApiException supplies its
// own message, anything else gives the fallback. The pointer must not be null, so callers pass one
// only from a catch block or after hasError().
QString errorText(std::exception_ptr error, const QString& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message();
    } catch (...) {
        return fallback;
    }
}

// A circular icon badge over a label of at most two lines.
ui::Card* quickAction(const QString& icon, const QString& label, std::function<void()> action) {
    auto* card = new ui::Card;
    card->setTappable(true);
    // The card is a plain clickable surface, so the label is also set as its accessible name for
    // screen readers.
    card->setAccessibleName(label);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 14, 8, 12);
    column->setSpacing(8);
    auto* view = new ui::IconView(icon, 26);
    view->setColorRole(ColorRole::Primary);
    column->addWidget(view, 0, Qt::AlignHCenter);
    auto* t = wrappedText(label, TextRole::LabelLarge);
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    QObject::connect(card, &ui::Card::clicked, card, std::move(action));
    return card;
}

}  // namespace

// Keeps the profile passed in as what is drawn until a fresher one arrives in _fresh. The watchers
// store the whole AsyncValue for menu and reservations, because _rebuild() needs to tell loading,
// error and value apart.
CustomerProfileView::CustomerProfileView(Container& container, CustomerConfig config, CustomerProfile profile, QWidget* parent)
    : QWidget(parent), _container(container), _config(std::move(config)), _profile(std::move(profile)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(14);
    container.watch(customerMenuProvider, this, [this](const AsyncValue<CustomerMenu>& v) {
        _menu = v;
        _rebuild();
    });
    container.watch(customerReservationsProvider, this, [this](const AsyncValue<QList<CustomerReservation>>& v) {
        _reservations = v;
        _rebuild();
    });
    // The profile part follows the account: a phone added or a first password set shows at once.
    container.watch(customerAccountProvider, this, [this](const AsyncValue<std::optional<CustomerProfile>>& v) {
        const auto* profile = v.valueOrNull();
        // Three cases leave the page as it is: no value yet, a value holding no profile, and a
        // value still being reloaded. Without the second test the dereference below would read an
        // empty optional.
        if (!profile || !*profile || v.isLoading()) return;
        _fresh = **profile;
        _rebuild();
    });
    detach(load());
}

// Collects the page's texts by widget kind, labels first, then pills, then buttons, so the list
// does not follow the order on screen.
QStringList CustomerProfileView::texts() const {
    QStringList out;
    for (auto* t : findChildren<ui::Text*>()) {
        bool shown = true;
        for (QWidget* w = t; w && w != this; w = w->parentWidget()) {
            // A widget that was never shown also reports isHidden(), so the explicit show/hide
            // flag is tested too. That way labels count even before the page is displayed, while
            // those under a section hidden by _rebuild() and waiting for deletion are left out.
            // One hidden ancestor below the view is enough to drop a label.
            shown = shown && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
        }
        if (shown) out << t->text();
    }
    for (auto* p : findChildren<ui::Pill*>()) out << p->text();
    for (auto* b : findChildren<ui::Button*>()) out << b->text();
    return out;
}

// Refreshes the profile, then reads the orders, one after the other. If either request fails, the
// orders section shows the error with a retry button, which calls this method again.
QCoro::Task<void> CustomerProfileView::load() {
    // Both members must be cleared before the redraw: _rebuild() tests the error first and the
    // missing list second, so a leftover error would hide the spinner.
    _ordersError.reset();
    _orders.reset();
    _rebuild();
    ui::StillShown shown(this);
    // Taken before the first suspension, so the second request does not have to go through the
    // view, which may be gone by then.
    Container& container = _container;
    try {
        CustomerProfile fresh = co_await container.notifier(customerAccountProvider).refresh();
        QList<CustomerOrder> orders = co_await container.read(customerApiProvider).orders();
        // Members are written only after this test. Both results are stored together, so a failed
        // orders request leaves _fresh untouched here.
        if (!shown) co_return;
        _fresh = std::move(fresh);
        _orders = std::move(orders);
    } catch (...) {
        if (!shown) co_return;
        _ordersError = errorText(std::current_exception(), QStringLiteral("No se pudieron cargar tus pedidos."));
    }
    _rebuild();
}

void CustomerProfileView::_openReservation() {
    const CustomerMenu* menu = _menu.valueOrNull();
    // Until a menu is loaded the reservation screen gets a limit of 12 people.
    const int maxParty = menu ? static_cast<int>(menu->reservationMaxParty) : 12;
    detach(ui::Navigator::of(this)->push(new ReservationScreen(_container, _config, maxParty)));
}

// Redraws the column from the members alone and starts no request, so it can run after any change
// of state. Sections whose data is missing are either left out or show a spinner.
void CustomerProfileView::_rebuild() {
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The widget goes through deleteLater() because a rebuild can start inside a click
    // of one of its own children, as with the orders retry button; deleting it at once would
    // destroy the sender during its signal. hide() keeps the old section from being seen until
    // then.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The reference points into a member, so neither profile may be replaced while the column is
    // being built.
    const CustomerProfile& p = _fresh ? *_fresh : _profile;
    const CustomerMenu* menu = _menu.valueOrNull();
    // False while the menu is not loaded; the reservation action then appears with the rebuild
    // that the menu's arrival triggers.
    const bool accepts = menu && menu->acceptsReservations;

    // Points.
    auto* points = new QWidget;
    auto* pointsColumn = new QVBoxLayout(points);
    pointsColumn->setContentsMargins(0, 0, 0, 0);
    auto* pointsRow = new QHBoxLayout;
    auto* star = new ui::IconView(QStringLiteral("star"), 22);
    star->setColor(QColor(Qt::white));
    pointsRow->addWidget(star);
    auto* count = new ui::Text(QStringLiteral("%1 puntos").arg(p.points), TextRole::TitleLarge);
    count->setColor(QColor(Qt::white));
    pointsRow->addWidget(count, 1);
    // With 120 points at 5 cents each this is 600 cents. Without a menu the value is 0 and the
    // pill is left out, so no amount is shown before the rate is known.
    const qint64 worth = p.points * (menu ? menu->pointValueCents : 0);
    if (worth > 0) {
        pointsRow->addWidget(new ui::Pill(QStringLiteral("Valen %1").arg(money(worth)), QColor(255, 255, 255, 56), QColor(Qt::white),
                                      QStringLiteral("payments")));
    }
    pointsColumn->addLayout(pointsRow);
    // The 'g' format drops trailing zeros, so 10.0 reads "10" and 12.5 reads "12.5". The text
    // falls back to 10 while there is no menu.
    const QString perPoint = menu ? QString::number(menu->lempirasPerPoint, 'g', 12) : QStringLiteral("10");
    auto* rule = new ui::Text(QStringLiteral("Ganas 1 punto por cada L %1 de consumo.").arg(perPoint), TextRole::BodySmall);
    rule->setColor(QColor(255, 255, 255, 230));
    pointsColumn->addWidget(rule);
    // A phone made only of spaces counts as missing; the email then takes its place, or an empty
    // subtitle if there is none.
    const QString subtitle = !p.phone.trimmed().isEmpty() ? p.phone : p.email.value_or(QString());
    _column->addWidget(new GradientHeader(p.name, subtitle, QStringLiteral("person"), points));

    // Quick actions.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    if (accepts) actions->addWidget(quickAction(QStringLiteral("event_seat"), QStringLiteral("Reservar mesa"), [this] { _openReservation(); }), 1);
    actions->addWidget(quickAction(QStringLiteral("card_giftcard"), QStringLiteral("Tarjeta de regalo"),
                                   [this] { detach(showGiftCardSheet(_container, this)); }),
                       1);
    actions->addWidget(quickAction(QStringLiteral("chat"), QStringLiteral("Chat con el restaurante"), [this] {
                           detach(ui::Navigator::of(this)->push(
                               new CustomerChatScreen(_container, _config, std::chrono::seconds(8))));
                       }),
                       1);
    // The row is wrapped in a widget because the clearing loop at the top disposes of widgets;
    // hiding and deleting this host takes the action cards with it.
    auto* actionsHost = new QWidget;
    actionsHost->setLayout(actions);
    _column->addWidget(actionsHost);

    // Reservations.
    const auto* list = _reservations.valueOrNull();
    // Existing reservations stay visible even when the branch does not accept new ones, so they
    // can still be looked up and cancelled.
    if (accepts || (list && !list->isEmpty())) {
        _column->addWidget(new SectionTitle(QStringLiteral("Mis reservaciones"), QStringLiteral("calendar_month")));
        // An error counts only once loading has ended, so after a retry the section can go back to
        // the spinner instead of repeating the old message.
        if (_reservations.hasError() && !_reservations.isLoading()) {
            _column->addWidget(retryRow(errorText(_reservations.error(), QStringLiteral("No se pudieron cargar tus reservaciones.")),
                                        [this] { _container.invalidate(customerReservationsProvider); }));
        } else if (!list) {
            _column->addWidget(spinner());
        } else if (list->isEmpty()) {
            // The invitation to book is offered only where reservations are accepted; otherwise
            // the empty state gets no button.
            QWidget* now = nullptr;
            if (accepts) {
                auto* b = new ui::Button(QStringLiteral("add"), QStringLiteral("Reservar ahora"), ui::Button::Variant::Outlined);
                connect(b, &QPushButton::clicked, this, [this] { _openReservation(); });
                now = b;
            }
            _column->addWidget(new FriendlyEmpty(QStringLiteral("event_seat"), QStringLiteral("Aún no tienes reservaciones"),
                                                 QStringLiteral("¿Una cena especial? Aparta tu mesa en un minuto."), now));
        } else {
            for (const CustomerReservation& r : *list) _column->addWidget(_reservationCard(r));
        }
    }

    // Orders.
    _column->addWidget(new SectionTitle(QStringLiteral("Mis pedidos"), QStringLiteral("receipt_long")));
    // The order of the tests gives the states: an error, then no list yet (still loading), then an
    // empty list, then the cards.
    if (_ordersError) {
        _column->addWidget(retryRow(*_ordersError, [this] { detach(load()); }));
    } else if (!_orders) {
        _column->addWidget(spinner());
    } else if (_orders->isEmpty()) {
        _column->addWidget(new FriendlyEmpty(QStringLiteral("ramen_dining"), QStringLiteral("Todavía no has hecho pedidos"),
                                             QStringLiteral("Cuando pidas, aquí podrás seguirlos y repetirlos con un toque.")));
    } else {
        for (const CustomerOrder& o : *_orders) _column->addWidget(_orderCard(o));
    }

    // Point movements.
    if (!p.loyalty.isEmpty()) {
        _column->addWidget(new SectionTitle(QStringLiteral("Movimientos de puntos"), QStringLiteral("stars")));
        auto* card = new ui::Card;
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(16, 10, 16, 10);
        for (const LoyaltyMovement& m : p.loyalty) {
            auto* row = new QHBoxLayout;
            row->addWidget(wrappedText(m.notes), 1);
            // Only gains need a sign added: 15 becomes "+15", while -40 already carries its minus.
            // A movement of 0 is shown as "0" in the error colour.
            auto* value = new ui::Text(m.points > 0 ? QStringLiteral("+%1").arg(m.points) : QString::number(m.points),
                                       TextRole::TitleSmall);
            value->setWeight(700);
            value->setColorRole(m.points >= 1 ? ColorRole::Tertiary : ColorRole::Error);
            row->addWidget(value);
            rows->addLayout(row);
        }
        _column->addWidget(card);
    }

    _column->addWidget(new SectionTitle(QStringLiteral("Mi cuenta y contraseña"), QStringLiteral("lock")));
    _column->addWidget(new AccountSecurityCard(_container, p));
    auto* logout = new ui::Button(QStringLiteral("logout"), QStringLiteral("Cerrar sesión"), ui::Button::Variant::Outlined);
    logout->setObjectName(QStringLiteral("logoutButton"));
    logout->setMinimumHeight(48);
    // The click handler captures the container instead of the view, so signing out does not depend
    // on this page's members.
    Container* container = &_container;
    connect(logout, &QPushButton::clicked, this,
            [container] { detach(container->notifier(customerAccountProvider).logout()); });
    _column->addWidget(logout);
}

// Lays out the date badge, the details with their status pill, and a cancel button if the
// reservation still allows it.
QWidget* CustomerProfileView::_reservationCard(const CustomerReservation& r) {
    static const char* months[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};
    auto* card = new ui::Card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(14);
    auto* badge = new QVBoxLayout;
    auto* day = new ui::Text(QString::number(r.date.day()), TextRole::HeadlineSmall);
    day->setWeight(800);
    day->setAlignment(Qt::AlignCenter);
    // month() counts from 1, so March (3) reads entry 2, "mar". The date must be valid, since
    // month() is 0 for an invalid one.
    auto* month = new ui::Text(QString::fromLatin1(months[r.date.month() - 1]), TextRole::LabelMedium);
    month->setAlignment(Qt::AlignCenter);
    badge->addWidget(day);
    badge->addWidget(month);
    row->addLayout(badge);
    auto* texts = new QVBoxLayout;
    const QDateTime now = _container.read(customerClockProvider)();
    texts->addWidget(wrappedText(QStringLiteral("%1 · %2").arg(shortDay(QDateTime(r.date, QTime(0, 0)), now), hourLabel(r.time)),
                          TextRole::TitleSmall));
    // The count is filled in first, then the noun and the code in a single arg() call, so a
    // percent sign in the noun or code is not taken for a placeholder. One person gives "1
    // persona", four give "4 personas".
    texts->addWidget(wrappedText(QStringLiteral("%1 %2 · código %3")
                              .arg(r.partySize)
                              .arg(r.partySize == 1 ? QStringLiteral("persona") : QStringLiteral("personas"), r.code),
                          TextRole::BodySmall));
    texts->addWidget(new ReservationStatusPill(r), 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    if (r.cancellable()) {
        auto* cancel = new ui::Button(QStringLiteral("Cancelar"), ui::Button::Variant::Text);
        // The reservation is captured by value because a reload replaces the list that r refers
        // to.
        connect(cancel, &QPushButton::clicked, this, [this, r] { detach(cancelReservation(r)); });
        row->addWidget(cancel, 0, Qt::AlignVCenter);
    }
    return card;
}

// The whole card opens the order's tracking screen, and the button inside it repeats the order.
QWidget* CustomerProfileView::_orderCard(const CustomerOrder& o) {
    auto* card = new ui::Card;
    card->setTappable(true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    // Two channels have their own icon; any other value falls through to the restaurant one.
    auto* icon = new ui::IconView(o.channel == QLatin1String("domicilio") ? QStringLiteral("delivery_dining")
                                  : o.channel == QLatin1String("llevar")   ? QStringLiteral("shopping_bag")
                                                                           : QStringLiteral("restaurant"),
                                  22);
    icon->setColorRole(ColorRole::Primary);
    top->addWidget(icon);
    top->addWidget(wrappedText(QStringLiteral("%1 · %2").arg(o.number, money(o.totalCents)), TextRole::TitleSmall), 1);
    const QDateTime now = _container.read(customerClockProvider)();
    // The day is worked out in local time: an order opened at 02:00 UTC belongs to the previous
    // evening in a zone six hours behind.
    auto* when = new ui::Text(QStringLiteral("%1 %2").arg(shortDay(o.openedAt.toLocalTime(), now), timeOf(o.openedAt)),
                              TextRole::BodySmall);
    when->setColorRole(ColorRole::OnSurfaceVariant);
    top->addWidget(when);
    column->addLayout(top);
    QStringList lines;
    for (const CustomerOrderItem& item : o.items) lines << QStringLiteral("%1 %2").arg(quantityLabel(item.quantity), item.name);
    auto* summary = wrappedText(lines.join(QStringLiteral(", ")), TextRole::BodyMedium);
    // Caps the summary at two text lines plus 2 pixels, so a line spacing of 18 gives 38 pixels
    // and a long order cannot stretch the card.
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(summary);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(wrappedText(customerOrderHeadline(o), TextRole::BodySmall), 1);
    // An order without items has nothing to put in the cart, so it gets no repeat button.
    if (!o.items.isEmpty()) {
        auto* again = new ui::Button(QStringLiteral("replay"), QStringLiteral("Pedir de nuevo"), ui::Button::Variant::Tonal);
        connect(again, &QPushButton::clicked, this, [this, o] { detach(reorder(o)); });
        bottom->addWidget(again);
    }
    column->addLayout(bottom);
    // Captures a copy of the order, since load() clears _orders while cards built from it may
    // still exist.
    connect(card, &ui::Card::clicked, this, [this, o] {
        detach(ui::Navigator::of(this)->push(new OrderTrackingScreen(_container, o.id, o, std::chrono::seconds(8))));
    });
    return card;
}

// Asks for confirmation, then sends the cancellation. The reservation is a by-value parameter so
// that the coroutine owns it across its suspensions.
QCoro::Task<void> CustomerProfileView::cancelReservation(CustomerReservation reservation) {
    ui::StillShown shown(this);
    const bool sure = co_await confirmCancelReservation(this, reservation);
    if (!sure || !shown) co_return;
    // The message bar, container and phone are fetched while the view is known to be shown. After
    // the request only these are used, so the list is invalidated and the result reported even if
    // the page has been closed; the guarded pointer covers a bar that has gone too.
    QPointer<ui::MessageBar> bar = ui::MessageBar::of(this);
    Container& container = _container;
    const QString phone = _profile.phone;
    try {
        co_await container.read(customerApiProvider).cancelReservation(reservation.code, phone);
        // Invalidating the provider is what updates the page: the watcher set up in the
        // constructor receives the new list and rebuilds.
        container.invalidate(customerReservationsProvider);
        if (bar) bar->showMessage(ui::Message{QStringLiteral("Reservación cancelada."), 4000});
    } catch (const ApiException& e) {
        if (bar) bar->showMessage(ui::Message{e.message()});
    }
}

// Matches a past order against the current menu, adds what is available to the cart and opens the
// checkout. The navigator, container and config are taken before the first suspension, so the
// final step does not need the view.
QCoro::Task<void> CustomerProfileView::reorder(CustomerOrder order) {
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    ui::StillShown shown(this);
    Container& container = _container;
    const CustomerConfig config = _config;
    std::optional<CustomerMenu> menu;
    try {
        // A failure leaves menu empty, and the test below handles it with a message if the page is
        // still shown.
        menu = co_await container.future(customerMenuProvider);
    } catch (...) {
    }
    if (!menu) {
        if (shown) {
            if (auto* bar = ui::MessageBar::of(this)) bar->showMessage(ui::Message{QStringLiteral("No se pudo cargar el menú de hoy."), 4000});
        }
        co_return;
    }
    const ReorderResult result = reorderLines(*menu, order);
    // This test comes before the cart is touched, so leaving the page while the menu loads cancels
    // the reorder with no side effect.
    if (!shown) co_return;
    // With nothing available the cart stays unchanged and the checkout is not opened.
    if (result.lines.isEmpty()) {
        auto* dialog = new ui::Dialog(QStringLiteral("Hoy no lo tenemos"));
        dialog->setText(QStringLiteral("Ninguno de los platillos de ese pedido está disponible ahora. Échale un ojo al menú; "
                                       "seguro hay algo que te guste."));
        dialog->addAction(QStringLiteral("Entendido"), true, ui::Button::Variant::Filled);
        co_await dialog->exec(this);
        co_return;
    }
    // The available lines go in before the dialog. With three dishes and one sold out, two are
    // added, the dialog names the third, and the checkout follows however the dialog is closed.
    container.notifier(cartProvider).addAll(result.lines);
    if (!result.unavailable.isEmpty()) {
        QStringList lines{QStringLiteral("Esto no se pudo agregar porque está agotado o ya no está en el menú:")};
        for (const QString& name : result.unavailable) lines << QStringLiteral("•  ") + name;
        auto* dialog = new ui::Dialog(QStringLiteral("Agregamos casi todo"));
        dialog->setText(lines.join(QLatin1Char('\n')));
        dialog->addAction(QStringLiteral("Ver mi pedido"), true, ui::Button::Variant::Filled);
        co_await dialog->exec(this);
    }
    // The view may have gone while the dialog was open, so only the guarded navigator is tested
    // here and the locals are passed on.
    if (navigator) detach(navigator->push(new CustomerCheckoutScreen(container, config)));
}

}  // namespace qv::customer
