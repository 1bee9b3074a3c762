/*
 * Shows the open kitchen tickets as cards and keeps them current as tickets, stations, sync status
 * and the clock change. selectStation replaces the ticket subscription; a list it delivers is
 * stored in _ticketList and drawn by showTickets, which the clock also calls to age the cards.
 * _loaded guards that redraw, so a tick cannot cover a loading or error state with old cards. A
 * tap on a card goes through advance to the repository and then asks for a sync, without changing
 * the card here.
 */
#include "features/kitchen/kitchen_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "features/kitchen/kitchen_providers.h"
#include "features/menu/sold_out_button.h"
#include "features/orders/sync_request.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// A ticket is one order at one station id; names repeat (two stations may share one, and lines
// without a known station are shown as "Cocina").
KitchenScreen::TicketKey ticketKey(const KitchenTicket& t) {
    return {t.orderId, t.stationId};
}

}  // namespace

KitchenScreen::KitchenScreen(Container& container, QWidget* parent)
    : ui::Page(QStringLiteral("Cocina"), parent), _container(container) {
    addActionWidget(new SoldOutButton(container));

    _arrival = new QWidget;
    auto* arrivalRow = new QHBoxLayout(_arrival);
    arrivalRow->setContentsMargins(8, 0, 8, 0);
    arrivalRow->setSpacing(6);
    _arrivalIcon = new ui::IconView({}, 20);
    _arrivalIcon->setColorRole(ColorRole::OnSurfaceVariant);
    _arrivalText = new ui::Text({}, TextRole::LabelLarge);
    _arrivalText->setColorRole(ColorRole::OnSurfaceVariant);
    arrivalRow->addWidget(_arrivalIcon);
    arrivalRow->addWidget(_arrivalText);
    addActionWidget(_arrival);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _banner = new QWidget;
    _banner->setAutoFillBackground(true);
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(16, 10, 16, 10);
    bannerRow->setSpacing(12);
    _bannerIcon = new ui::IconView({}, 24);
    _bannerText = new ui::Text({}, TextRole::BodyMedium);
    _bannerText->setWordWrap(true);
    _retry = new ui::Button(QStringLiteral("Reintentar"), ui::Button::Variant::Text);
    bannerRow->addWidget(_bannerIcon, 0, Qt::AlignVCenter);
    bannerRow->addWidget(_bannerText, 1);
    bannerRow->addWidget(_retry, 0, Qt::AlignVCenter);
    _banner->hide();
    column->addWidget(_banner);
    connect(_retry, &QPushButton::clicked, this, [this] { requestSync(_container); });

    _chipsArea = new QScrollArea;
    _chipsArea->setFrameShape(QFrame::NoFrame);
    _chipsArea->setWidgetResizable(true);
    _chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chipsHost = new QWidget;
    _chipsRow = new QHBoxLayout(chipsHost);
    _chipsRow->setContentsMargins(16, 8, 16, 8);
    _chipsRow->setSpacing(8);
    _chipsRow->addStretch();
    _chipsArea->setWidget(chipsHost);
    _chipsArea->setFixedHeight(56);
    _chipsArea->hide();
    column->addWidget(_chipsArea);

    _state = new ui::StateView;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new QWidget;
    _flow = new ui::FlowLayout(grid, 12, 12);
    _flow->setContentsMargins(16, 12, 16, 16);
    scroll->setWidget(grid);
    _state->setContent(scroll);
    column->addWidget(_state, 1);
    _cards = std::make_unique<ui::KeyedChildren<TicketKey, kitchen::TicketCard>>(_flow);
    setBody(body);

    // The colours are copied out of the theme into the banner, so they are set once now and again
    // on each theme change.
    auto applyTheme = [this] {
        const auto& colors = ThemeController::current().colors;
        QPalette pal = _banner->palette();
        pal.setColor(QPalette::Window, colors.errorContainer);
        _banner->setPalette(pal);
        _bannerText->setColor(colors.onErrorContainer);
        _bannerIcon->setColor(colors.onErrorContainer);
    };
    applyTheme();
    ThemeController::onChange(this, applyTheme);

    container.watch(serviceProfileProvider, this, [this](const AsyncValue<ServiceProfile>& profile) {
        const ServiceProfile* p = profile.valueOrNull();
        // While the profile is loading or has failed there is no value, and the title falls back
        // to the kitchen word of a default ServiceProfile.
        setTitle(p ? p->kitchen : ServiceProfile{}.kitchen);
    });
    container.watch(syncControllerProvider, this, [this](const SyncStatus& status) { showSyncStatus(status); });
    container.watch(kitchenStationsProvider, this, [this](const AsyncValue<QList<db::KitchenStation>>& value) {
        // The chips are rebuilt on each delivery. _chips and _chipIds are cleared and filled
        // together because selectStation pairs them by index.
        for (ui::Chip* c : _chips) c->deleteLater();
        _chips.clear();
        _chipIds.clear();
        // Without a value, as when loading or after an error, the list is empty: the chips are
        // hidden and a chosen station falls back to all.
        const QList<db::KitchenStation> stations = value.valueOrNull() ? *value.valueOrNull() : QList<db::KitchenStation>{};
        // A choice no chip offers any more would filter with no way back to "Todas".
        const bool offered = stations.size() >= 2 && std::any_of(stations.begin(), stations.end(), [this](const auto& s) {
                                 return s.id == _station;
                             });
        // Done before the new chips are made, so they read the corrected _station when they are
        // marked selected. With station 3 chosen and only 1 and 2 delivered, the choice returns to
        // all and "Todas" is the chip marked.
        if (_station && !offered) selectStation(std::nullopt);
        _chipsArea->setVisible(stations.size() >= 2);
        if (stations.size() < 2) return;
        QList<std::pair<std::optional<qint64>, QString>> entries{{std::nullopt, QStringLiteral("Todas")}};
        for (const auto& s : stations) entries.append({s.id, s.name});
        for (const auto& [id, name] : entries) {
            auto* chip = new ui::Chip(name, ui::Chip::Kind::Choice);
            chip->setSelected(id == _station);
            // The row ends in the stretch added by the constructor, so count() - 1 places each
            // chip just before it and keeps them in list order.
            _chipsRow->insertWidget(_chipsRow->count() - 1, chip);
            connect(chip, &QAbstractButton::clicked, this, [this, id = id] { selectStation(id); });
            _chips << chip;
            _chipIds << id;
        }
    });
    container.watch(kitchenClockProvider, this, [this](const AsyncValue<QDateTime>& now) {
        if (const QDateTime* t = now.valueOrNull()) {
            _clock = *t;
            showTickets();
        }
    });
    // Opens the first ticket subscription once the state view, the flow layout and _cards, which
    // its callback draws on, exist.
    selectStation(std::nullopt);
}

KitchenScreen::~KitchenScreen() = default;

void KitchenScreen::showSyncStatus(const SyncStatus& status) {
    const bool live = status.realtime;
    // The label follows realtime and the banner follows phase. They are separate fields, so
    // neither can be worked out from the other.
    _arrivalIcon->setIcon(live ? QStringLiteral("bolt") : QStringLiteral("schedule"));
    _arrivalText->setText(live ? QStringLiteral("En vivo") : QStringLiteral("Cada 15 s"));
    _arrival->setToolTip(live ? QStringLiteral("Los pedidos llegan al instante")
                              : QStringLiteral("Sin tiempo real: los pedidos llegan cada 15 segundos"));
    const bool offline = status.phase == SyncPhase::offline;
    _banner->setVisible(offline);
    if (offline) {
        _bannerIcon->setIcon(status.lanLinked ? QStringLiteral("lan") : QStringLiteral("cloud_off"));
        _bannerText->setText(
            status.lanLinked ? QStringLiteral("Sin internet. Los pedidos están llegando por la caja del local.")
                       : QStringLiteral("Sin conexión con el servidor ni con la caja: aquí no aparecerán pedidos "
                                        "nuevos. Trabaja con las comandas impresas hasta que vuelva."));
        // With the local link up orders still arrive, so a retry is offered only when both the
        // server and the till are out of reach.
        _retry->setVisible(!status.lanLinked);
    }
}

QList<kitchen::TicketCard*> KitchenScreen::cards() const {
    QList<kitchen::TicketCard*> out;
    for (int i = 0; i < _flow->count(); ++i) {
        if (auto* card = qobject_cast<kitchen::TicketCard*>(_flow->itemAt(i)->widget())) {
            // isHidden asks about the card's own state, so cards count even while the screen
            // itself is not shown; isVisible would be false for them then.
            if (!card->isHidden()) out << card;
        }
    }
    return out;
}

void KitchenScreen::selectStation(std::optional<qint64> station) {
    // Stored before listening because showTickets, run from the callback, reads it to decide
    // whether cards name their station.
    _station = station;
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(_chipIds[i] == station);
    // The guarded pointer turns null when the screen is destroyed, so a late delivery returns
    // before touching it.
    QPointer<KitchenScreen> self(this);
    _ticketsSub = _container.listen(kitchenTicketsProvider(station), [self](const AsyncValue<QList<KitchenTicket>>& value) {
        if (!self) return;
        // Each branch sets _loaded to match what the state view shows: false for an error or
        // loading, true only with a list. An error is tested first, so it wins even if a value is
        // present.
        if (value.hasError()) {
            self->_loaded = false;
            self->_state->showError(QStringLiteral("No se pudieron leer las comandas: ") + value.errorText());
        } else if (const auto* list = value.valueOrNull()) {
            self->_ticketList = *list;
            self->_loaded = true;
            self->showTickets();
        } else {
            self->_loaded = false;
            self->_state->showLoading();
        }
    });
}

void KitchenScreen::showTickets() {
    if (!_loaded) return;
    if (_ticketList.isEmpty()) {
        // Updating with an empty list lets go of the old cards. With no items there is nothing to
        // create or fill, so both callbacks are bare.
        _cards->update(QList<KitchenTicket>{}, ticketKey, [](const KitchenTicket&) { return new kitchen::TicketCard; },
                       [](kitchen::TicketCard*, const KitchenTicket&) {});
        _state->showEmpty(QStringLiteral("No hay comandas pendientes."));
        return;
    }
    // Until the first tick, 20 seconds in, the system time is used; after that, the last tick. A
    // ticket sent since that tick would have a negative age, which elapsedMinutes raises to 0.
    const QDateTime now = _clock.value_or(QDateTime::currentDateTime());
    // The station name helps only while tickets of all stations are mixed; with one chosen, the
    // selected chip already tells it.
    const bool showStation = !_station.has_value();
    _cards->update(
        _ticketList, ticketKey,
        [this](const KitchenTicket&) {
            auto* card = new kitchen::TicketCard;
            connect(card, &kitchen::TicketCard::advanceRequested, this,
                    [this](const QString& orderId, const QStringList& ids, const QString& status) {
                        advance(orderId, ids, status);
                    });
            return card;
        },
        [&](kitchen::TicketCard* card, const KitchenTicket& t) { card->setTicket(t, now, showStation); });
    _state->showContent();
}

void KitchenScreen::advance(QString orderId, QStringList lineIds, QString status) {
    // The order id, line ids and status are moved into the coroutine's parameters, which live in
    // its frame, so they survive this call returning. A capturing lambda would lose its captures
    // with the temporary.
    detach([](KitchenScreen* screen, QString orderId, QStringList lineIds, QString status) -> QCoro::Task<void> {
        Container& container = screen->_container;
        // The screen is not touched after the wait. The sync is asked only once the advance is written, so it cannot miss the operation.
        co_await container.read(kitchenRepositoryProvider).advance(orderId, lineIds, status);
        requestSync(container);
    }(this, std::move(orderId), std::move(lineIds), std::move(status)));
}

}  // namespace qv
