/*
 * Draws the floor from watched data and starts orders from it. Each watch callback stores its
 * value in a member and calls scheduleRebuild, so rebuildNow works from members alone. A tap on a
 * card goes through its area section to openOrder; the floating button goes to newOrder, which may
 * ask for a partner and a reference before it calls openOrder too. Both look at _opening, which
 * holds off a second order until the first one's screen is done.
 */
#include "features/orders/tables_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/orders/catalog_providers.h"
#include "features/orders/floor_providers.h"
#include "features/orders/order_screen.h"
#include "features/orders/print_providers.h"
#include "features/orders/print_queue_sheet.h"
#include "features/orders/reference_dialog.h"
#include "features/orders/table_card.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/chip.h"
#include "ui/kit/floating_button.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/navigator.h"
#include "ui/kit/state_view.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QSet>
#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {

// One area: its name over its cards, side by side and wrapping.
class AreaSection : public QWidget {
public:
    // The tap action is kept once per section and read by the cards' handlers at the moment of the
    // tap, so a card is tied only to its section.
    explicit AreaSection(std::function<void(const db::DiningTable&)> onTap) : _onTap(std::move(onTap)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        heading = new ui::Text(QString(), TextRole::TitleMedium);
        heading->setColorRole(ColorRole::OnSurfaceVariant);
        column->addWidget(heading);
        auto* flowHost = new QWidget;
        flow = new ui::FlowLayout(flowHost, 12, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        column->addWidget(flowHost);
        cards = std::make_unique<ui::KeyedChildren<qint64, TableCard>>(flow);
    }

    ui::Text* heading;
    ui::FlowLayout* flow;
    std::unique_ptr<ui::KeyedChildren<qint64, TableCard>> cards;
    std::function<void(const db::DiningTable&)> _onTap;
};

const QString sheetCounter = QStringLiteral("Mostrador o para llevar");

}  // namespace

TablesScreen::TablesScreen(Container& container, Session session, QWidget* parent)
    : ui::Page(QStringLiteral("Mesas"), parent), _container(container), _session(std::move(session)) {
    _unprinted = new ui::Chip(QString(), ui::Chip::Kind::Action);
    _unprinted->setIconName(QStringLiteral("print_disabled"));
    _unprinted->hide();
    connect(_unprinted, &QAbstractButton::clicked, this, [this] { detach(showPrintQueue(this, _container)); });
    addActionWidget(_unprinted);

    _state = new ui::StateView;
    auto* content = new QWidget;
    _areas = new QVBoxLayout(content);
    _areas->setContentsMargins(16, 16, 16, ui::Page::floatingButtonClearance);
    _areas->setSpacing(20);
    // The stretch stays last: rebuildNow inserts the sections from index 0, above it, and it takes
    // the spare height below them.
    _areas->addStretch();
    _state->setContent(content);
    _state->showLoading();
    setScrollBody(_state);

    // The 20 s print retry runs from the first time the floor is shown, for the whole process.
    (void)_container.read(printRetryProvider);

    _container.watch(tablesProvider, this, [this](const AsyncValue<QList<db::DiningTable>>& v) {
        // A value replaces the list; without one the last list stays, and _tables is empty only
        // until the first read. That is how rebuildNow tells loading from a floor with no tables.
        if (const auto* t = v.valueOrNull()) _tables = *t;
        // Staff get a sentence; the database's own words go to the log.
        _tablesError = v.hasError() ? QStringLiteral("la base de datos de este equipo no respondió.") : QString();
        if (v.hasError()) qWarning() << "tables: the tables could not be read:" << v.errorText();
        scheduleRebuild();
    });
    _container.watch(deliveryPartnersProvider, this, [this](const AsyncValue<QList<db::DeliveryPartner>>& v) {
        _partners = v.valueOr({});
        scheduleRebuild();
    });
    _container.watch(serviceProfileProvider, this, [this](const AsyncValue<ServiceProfile>& v) {
        _profile = v.valueOr(ServiceProfile{});
        scheduleRebuild();
    });
    // Ready items are read per user. Without a user id _ready stays empty and no card gets the
    // ready mark.
    if (_session.userId) {
        _container.watch(readyItemsProvider(*_session.userId), this, [this](const AsyncValue<QList<ReadyItem>>& v) {
            _ready = v.valueOr({});
            scheduleRebuild();
        });
    }
    _container.watch(reservationsProvider, this, [this](const AsyncValue<QList<Reservation>>& v) {
        _reservations = v.valueOr({});
        scheduleRebuild();
    });
    _container.watch(pendingPrintJobsProvider, this, [this](const AsyncValue<QList<db::PrintJob>>& v) {
        _pendingJobs = static_cast<int>(v.valueOr({}).size());
        scheduleRebuild();
    });
    // Draws the first state at once. If a watch has already queued a rebuild, this clears the flag
    // and the queued timer then does nothing.
    rebuildNow();
}

TablesScreen::~TablesScreen() = default;

// Keeps reservations from 30 minutes back to 60 minutes ahead, both ends excluded. At 19:00 the
// window is 18:30 to 20:00: a start at 18:31 or 19:59 counts, one at exactly 20:00 does not.
// Reservations without a table or in another status are skipped.
QHash<qint64, QDateTime> TablesScreen::reservationTimes(const QList<Reservation>& reservations, const QDateTime& now) {
    QHash<qint64, QDateTime> times;
    const QDateTime from = now.addSecs(-30 * 60);
    const QDateTime to = now.addSecs(60 * 60);
    for (const auto& r : reservations) {
        if (!r.tableId) continue;
        if (r.status != QLatin1String("pendiente") && r.status != QLatin1String("confirmada")) continue;
        if (r.startsAt > from && r.startsAt < to) times.insert(*r.tableId, r.startsAt);
    }
    return times;
}

// Joins changes made in one turn of the event loop into a single rebuild. The timer tests the flag
// again because a direct rebuildNow in between has already drawn the data and cleared it.
void TablesScreen::scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (_rebuildQueued) rebuildNow();
    });
}

void TablesScreen::rebuildNow() {
    _rebuildQueued = false;
    setTitle(_profile.dineIn ? QStringLiteral("Mesas") : QStringLiteral("Pedidos"));

    _unprinted->setText(QStringLiteral("%1 sin imprimir").arg(_pendingJobs));
    _unprinted->setVisible(_pendingJobs > 0);

    // The button is replaced only when pickup or its label changes. With pickup on, a profile
    // going from dine-in to none turns "Para llevar" into "Nuevo pedido", which comparing pickup
    // alone would miss. An empty _fabShown forces the first pass.
    if (!_fabShown || *_fabShown != _profile.pickup ||
        (floatingButton() && floatingButton()->text() != (_profile.dineIn ? QStringLiteral("Para llevar") : QStringLiteral("Nuevo pedido")))) {
        if (_profile.pickup) {
            setFloatingButton(QStringLiteral("shopping_bag"),
                              _profile.dineIn ? QStringLiteral("Para llevar") : QStringLiteral("Nuevo pedido"),
                              [this] { detach(newOrder()); });
        } else {
            removeFloatingButton();
        }
        _fabShown = _profile.pickup;
    }

    // An error hides even a map read before: it may no longer tell the truth.
    if (!_tablesError.isEmpty()) {
        _state->showError(QStringLiteral("No se pudieron leer las mesas: ") + _tablesError);
        return;
    }
    if (!_tables) {
        _state->showLoading();
        return;
    }
    if (_tables->isEmpty()) {
        _state->showEmpty(QStringLiteral("Todavía no hay mesas en este dispositivo."),
                          QStringLiteral("Se descargan al sincronizar con el servidor."));
        return;
    }

    QSet<QString> readyOrders;
    for (const auto& r : _ready) readyOrders.insert(r.orderId);
    // The clock is read once per rebuild, so all cards are measured against the same moment.
    const auto times = reservationTimes(_reservations, _clock());

    // QHash has no dependable order, so areaOrder records each area when it is first met. Tables
    // in areas B, A, B give B with two tables, then A with one.
    QStringList areaOrder;
    QHash<QString, QList<db::DiningTable>> byArea;
    for (const auto& t : *_tables) {
        if (!byArea.contains(t.area)) areaOrder << t.area;
        byArea[t.area] << t;
    }

    // Areas keep their widgets (and cards) between rebuilds.
    QHash<QString, QWidget*> keep;
    int index = 0;
    // Cleared before the updates because a card whose table is gone must not stay reachable
    // through card; the update callback below fills it again.
    _cards.clear();
    for (const QString& area : areaOrder) {
        auto* section = static_cast<AreaSection*>(_areaWidgets.value(area));
        if (!section) {
            section = new AreaSection([this](const db::DiningTable& t) { detach(openOrder(t)); });
            section->heading->setText(area);
        }
        // A new section has index -1 and a moved one a different index, so both are put in place
        // here; one already in place is not touched. Sections of vanished areas are pushed down
        // and taken out after the loop.
        if (_areas->indexOf(section) != index) {
            _areas->removeWidget(section);
            _areas->insertWidget(index, section);
        }
        section->show();
        keep.insert(area, section);
        ++index;
        section->cards->update(
            byArea.value(area), [](const db::DiningTable& t) { return t.id; },
            [section](const db::DiningTable&) {
                auto* card = new TableCard;
                // The card is also the context object, so the connection ends with it. The handler
                // uses the table sent with the signal, not the one the card was created for, since
                // a card can be set again with newer data.
                QObject::connect(card, &TableCard::tapped, card,
                                 [section](const db::DiningTable& t) { section->_onTap(t); });
                return card;
            },
            [&](TableCard* card, const db::DiningTable& t) {
                const auto at = times.constFind(t.id);
                // The ready mark needs both a current order on the table and a ready item that
                // belongs to that same order.
                card->set(t, at == times.constEnd() ? std::nullopt : std::optional(*at),
                          t.currentOrderId && readyOrders.contains(*t.currentOrderId));
                _cards.insert(t.id, card);
            });
    }
    // Whatever was not kept in this pass leaves the layout now and is deleted later, from the
    // event loop. Replacing _areaWidgets right after drops the pointers before that happens.
    for (auto it = _areaWidgets.begin(); it != _areaWidgets.end(); ++it) {
        if (!keep.contains(it.key())) {
            _areas->removeWidget(it.value());
            it.value()->deleteLater();
        }
    }
    _areaWidgets = keep;
    _state->showContent();
}

TableCard* TablesScreen::card(qint64 tableId) const { return _cards.value(tableId); }

QCoro::Task<void> TablesScreen::openOrder(std::optional<db::DiningTable> table, std::optional<db::DeliveryPartner> partner,
                                          std::optional<QString> externalReference) {
    if (_opening) co_return;
    // Set before the first co_await, so a second tap that arrives while the repository works is
    // turned away at the test above.
    _opening = true;
    ui::StillShown shown(this);
    // The screen can be destroyed during an await. The QPointer then becomes null, which lets the
    // end of the coroutine skip the member it can no longer touch.
    QPointer<TablesScreen> self(this);
    std::exception_ptr failure;
    try {
        QString orderId;
        if (table && table->currentOrderId) {
            orderId = *table->currentOrderId;
        } else {
            // A table decides the channel first, then the partner: a table gives "mesa", a partner
            // that delivers "domicilio", and a partner that does not, or no partner at all,
            // "llevar".
            QString channel = QStringLiteral("llevar");
            if (table) {
                channel = QStringLiteral("mesa");
            } else if (partner && partner->delivers) {
                channel = QStringLiteral("domicilio");
            }
            OpenOrderRequest request{
                .channel = channel,
                .tableId = table ? std::optional(table->id) : std::nullopt,
                .waiterId = _session.userId,
                .partnerId = partner ? std::optional(partner->id) : std::nullopt,
                .partnerName = partner ? std::optional(partner->name) : std::nullopt,
                .externalReference = externalReference,
                .terminalCode = _session.terminalCode.value_or(QStringLiteral("DEMO")),
            };
            orderId = co_await _container.read(orderRepositoryProvider).open(request);
        }
        // If the screen is no longer shown once the id is known, nothing is pushed; an order
        // created just before stays created.
        if (shown) {
            if (auto* nav = ui::Navigator::of(this)) co_await nav->push(new OrderScreen(_container, orderId, _session));
        }
    } catch (...) {
        // The exception is held so that _opening is reset on failure as well, then rethrown to the
        // caller. Without this one failed open would block later ones.
        failure = std::current_exception();
    }
    if (self) self->_opening = false;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> TablesScreen::newOrder() {
    // Spares the user the sheet while an order is opening. openOrder makes its own test and is the
    // one that sets the flag.
    if (_opening) co_return;
    // A copy, because a watch callback may replace _partners while the sheet is open, and the
    // chosen id is looked up in the list that was offered.
    const QList<db::DeliveryPartner> partners = _partners;
    if (partners.isEmpty()) {
        co_await openOrder();
        co_return;
    }
    ui::StillShown shown(this);
    auto* sheet = new ui::BottomSheet;
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 0, 8, 16);
    column->setSpacing(0);
    auto* counter = new ui::ListTile(sheetCounter);
    counter->setLeadingIcon(QStringLiteral("shopping_bag"));
    counter->setTappable(true);
    // Zero stands for the counter, so the partner ids must differ from it. Closing the sheet is
    // told apart by an invalid QVariant.
    QObject::connect(counter, &ui::ListTile::clicked, sheet, [sheet] { sheet->finish(qint64(0)); });
    column->addWidget(counter);
    for (const auto& p : partners) {
        auto* row = new ui::ListTile(p.name, QStringLiteral("Pedido que llegó por su app"));
        row->setLeadingIcon(QStringLiteral("rocket_launch"));
        row->setTappable(true);
        const qint64 id = p.id;
        QObject::connect(row, &ui::ListTile::clicked, sheet, [sheet, id] { sheet->finish(id); });
        column->addWidget(row);
    }
    sheet->setContent(list);
    const QVariant chosen = co_await sheet->exec(this);
    if (!chosen.isValid() || !shown) co_return;
    const qint64 id = chosen.toLongLong();
    if (id == 0) {
        co_await openOrder();
        co_return;
    }
    std::optional<db::DeliveryPartner> partner;
    for (const auto& p : partners) {
        if (p.id == id) partner = p;
    }
    if (!partner) co_return;
    const auto reference = co_await ReferenceDialog::ask(this, partner->name);
    // No reference means the dialog was cancelled and no order is opened. An empty one goes on,
    // and the order is opened without a reference.
    if (!reference || !shown) co_return;
    co_await openOrder(std::nullopt, partner,
                       reference->isEmpty() ? std::nullopt : std::optional<QString>(*reference));
}

}  // namespace qv
