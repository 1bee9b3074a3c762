/*
 * Drives the page of one order. Three watched streams (the order, its lines and the tables) fill
 * the fields, and refresh() pushes those fields into the title, the options button, the menu and
 * the ticket. Taps come back from the two panes as callbacks that start coroutines; these write
 * through the order repository and let the changed data return through the streams. A coroutine
 * can resume after the page has gone, so it checks a guard after a wait before it touches the page
 * again. Role and order status decide what is offered.
 */
#include "features/orders/order_screen.h"

#include "core/async/failure_message.h"
#include "core/async/detach.h"
#include "features/orders/sync_request.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/shell_providers.h"
#include "features/orders/catalog_providers.h"
#include "features/orders/item_options_dialog.h"
#include "features/orders/menu_pane.h"
#include "features/orders/order_providers.h"
#include "features/orders/print_providers.h"
#include "features/orders/print_queue_sheet.h"
#include "features/orders/quantity_label.h"
#include "features/orders/table_picker.h"
#include "features/orders/ticket_panel.h"
#include "features/orders/void_dialog.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/dialog.h"
#include "ui/kit/divider.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/still_shown.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QTabBar>
#include <QTimer>

namespace qv {

namespace {

// These labels double as identifiers: runOption() and paintOptionIcons() compare an entry's text
// with them, so they must stay distinct from one another.
const QString optionMove = QStringLiteral("Cambiar de mesa");
const QString optionRelease = QStringLiteral("Liberar mesa");
const QString optionCancel = QStringLiteral("Cancelar pedido");

// The system's own message, or a plain sentence with the detail in the log.
QString errorText(std::exception_ptr error) {
    if (auto message = systemMessage(error)) return *message;
    logFailure("Sending to the kitchen failed:", error);
    // Worded as a fragment, lower case and without a full stop, because callers put it after a
    // colon or inside parentheses.
    return QStringLiteral("este equipo no pudo terminar la operación");
}

}  // namespace

// The panes are built before the watches start and before refresh() runs, because refresh() uses
// _menu and _ticket without a null check.
OrderScreen::OrderScreen(Container& container, QString orderId, Session session, QWidget* parent)
    : ui::Page(QStringLiteral("Pedido"), parent), _container(container), _orderId(std::move(orderId)),
      _session(std::move(session)) {
    MenuPane::Actions actions{
        .selectCategory =
            [this](std::optional<qint64> id) {
                _selectedCategory = id;
                refresh();
            },
        .add = [this](const db::Product& p) { detach(add(p)); },
        .addWithOptions = [this](const db::Product& p) { detach(add(p, true)); },
        .notify = [this](const QString& text) { notify(text); },
    };
    _menu = new MenuPane(_container, std::move(actions));
    // Guest roles get an empty LineAction in place of a callback. voidLine() checks the role
    // again, since it can also be called directly.
    const bool mayVoid = _session.role != AppRole::comensal && _session.role != AppRole::mesa;
    _ticket = new TicketPanel(
        _container, _orderId, [this] { detach(send()); },
        mayVoid ? TicketPanel::LineAction([this](const db::OrderItem& line) { detach(voidLine(line)); })
                : TicketPanel::LineAction());
    _divider = new ui::Divider(Qt::Vertical);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Adding the widgets to the layout makes body their Qt parent. The menu and the divider were
    // created without one.
    row->addWidget(_menu, 1);
    row->addWidget(_divider);
    row->addWidget(_ticket);
    setBody(body);

    // A state without a value leaves the last known order in place, while the lines and tables
    // below fall back to empty lists. The value itself may be an empty optional, meaning that the
    // order has no row.
    _container.watch(orderProvider(_orderId), this, [this](const AsyncValue<std::optional<db::Order>>& v) {
        if (const auto* o = v.valueOrNull()) {
            _order = *o;
            _orderLoaded = true;
        }
        scheduleRefresh();
    });
    _container.watch(orderItemsProvider(_orderId), this, [this](const AsyncValue<QList<db::OrderItem>>& v) {
        _lines = v.valueOr({});
        scheduleRefresh();
    });
    _container.watch(tablesProvider, this, [this](const AsyncValue<QList<db::DiningTable>>& v) {
        _tables = v.valueOr({});
        scheduleRefresh();
    });
    // The layout comes first: it settles _wide and creates the tabs, both of which refresh()
    // relies on when it writes the line count.
    applyLayout();
    refresh();
}

OrderScreen::~OrderScreen() = default;

// The leading label is the partner's name if there is one, then the table's name, then a word for
// the channel. The external reference, when present, goes between that label and the order number.
QString OrderScreen::titleFor(const std::optional<db::Order>& order, const std::optional<QString>& tableName) {
    if (!order) return QStringLiteral("Pedido");
    QString label;
    if (order->partnerName) {
        label = *order->partnerName;
    } else if (tableName) {
        label = *tableName;
    } else {
        label = order->channel == orderChannel::llevar ? QStringLiteral("Para llevar") : QStringLiteral("Pedido");
    }
    QStringList parts{label};
    if (order->externalReference) parts << *order->externalReference;
    parts << order->number;
    return parts.join(QStringLiteral(" · "));
}

// Gives nothing when the order has no table, and also when the table's id is not in the list, as
// before the tables have arrived.
std::optional<QString> OrderScreen::tableName() const {
    if (!_order || !_order->tableId) return std::nullopt;
    for (const auto& t : _tables) {
        if (t.id == *_order->tableId) return t.name;
    }
    return std::nullopt;
}

// The one place that decides which options exist: refresh() shows or removes the button by it,
// showOptions() fills the menu from it, and runOption() validates against it. An order without a
// table can only be cancelled.
QStringList OrderScreen::optionLabels() const {
    if (!_order || orderStatus::isClosed(_order->status)) return {};
    if (_session.role == AppRole::comensal || _session.role == AppRole::mesa) return {};
    if (_order->tableId) return {optionMove, optionRelease};
    return {optionCancel};
}

void OrderScreen::runOption(const QString& label) {
    // The order may have changed while the menu was open, for instance been closed elsewhere, so
    // the label is checked against what is offered now.
    if (!optionLabels().contains(label)) return;
    if (label == optionMove) {
        detach(move());
    } else {
        // Releasing a table and cancelling an order without one are the same operation; release()
        // picks the wording from the table name.
        detach(release());
    }
}

void OrderScreen::showOptions() {
    // The menu is created once and refilled at each opening, so the theme listener is registered a
    // single time while the entries still follow the order's current state.
    if (!_optionsMenu) {
        _optionsMenu = new QMenu(this);
        // Icons are drawn in the theme's colour: a theme changed while the menu exists redraws them,
        // so they never keep the other theme's colour against the menu's new background.
        ThemeController::onChange(_optionsMenu, [this] { paintOptionIcons(); });
    }
    _optionsMenu->clear();
    for (const QString& label : optionLabels()) {
        QAction* a = _optionsMenu->addAction(label);
        // The label is captured by value, because the list the loop runs over is gone by the time
        // the entry is triggered.
        connect(a, &QAction::triggered, this, [this, label] { runOption(label); });
    }
    paintOptionIcons();
    ui::popupMenu(_optionsMenu, _options);
}

void OrderScreen::paintOptionIcons() {
    const QColor iconColor = ThemeController::current().colors.onSurfaceVariant;
    for (QAction* a : _optionsMenu->actions()) {
        const QString icon = a->text() == optionMove ? QStringLiteral("swap_horiz") : QStringLiteral("event_seat");
        a->setIcon(ui::MaterialIcons::icon(icon, iconColor, 20));
    }
}

void OrderScreen::scheduleRefresh() {
    // The order, its lines and their options announce one change one after another: drawn once.
    if (_refreshQueued) return;
    _refreshQueued = true;
    // A direct refresh() before the timer fires clears the flag, and the timer then finds nothing
    // to do. Passing this as the context drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (_refreshQueued) refresh();
    });
}

void OrderScreen::refresh() {
    _refreshQueued = false;
    setTitle(_orderLoaded ? titleFor(_order, tableName()) : QStringLiteral("Pedido"));
    const bool offersOptions = !optionLabels().isEmpty();
    if (offersOptions && !_options) {
        _options = addIconAction(QStringLiteral("more_vert"), QStringLiteral("Más opciones"), [this] { showOptions(); });
    } else if (!offersOptions && _options) {
        // This clears the bar's actions as a whole, so another action added to it would go too.
        // Resetting the pointer lets a later refresh add the button again.
        appBar()->clearActions();
        _options = nullptr;
    }
    if (!_wide) {
        // The count covers lines of every status, voided ones included.
        if (auto* tabs = tabBar()) tabs->setTabText(1, QStringLiteral("Pedido (%1)").arg(_lines.size()));
    }
    _menu->setState(_selectedCategory, _lines);
    _ticket->setOrder(_order, _lines, _sending);
}

void OrderScreen::resizeEvent(QResizeEvent* event) {
    ui::Page::resizeEvent(event);
    applyLayout();
}

void OrderScreen::applyLayout() {
    const bool wide = width() >= wideWidth;
    // Work is done only when the width crosses the limit: 900 is wide, 899 gives tabs. _wide
    // starts out true, so without _layoutSet a first call at a wide size would return before
    // setting anything up.
    if (_layoutSet && wide == _wide) return;
    _layoutSet = true;
    _wide = wide;
    if (wide) {
        setTabs({});
        _ticket->setFixedWidth(ticketWidth);
        _menu->show();
        _divider->show();
        _ticket->show();
        return;
    }
    // Undoes setFixedWidth(), which pins both the minimum and the maximum; otherwise the ticket
    // would keep its 380 pixels when shown as a tab.
    _ticket->setMinimumWidth(0);
    _ticket->setMaximumWidth(QWIDGETSIZE_MAX);
    _divider->hide();
    QTabBar* tabs = setTabs({QStringLiteral("Menú"), QStringLiteral("Pedido (%1)").arg(_lines.size())});
    // Drops the handler of an earlier narrow layout, so that going narrow, wide and narrow again
    // does not leave two of them on the same tab bar.
    disconnect(tabs, &QTabBar::currentChanged, this, nullptr);
    auto showTab = [this](int index) {
        _menu->setVisible(index == 0);
        _ticket->setVisible(index == 1);
    };
    connect(tabs, &QTabBar::currentChanged, this, showTab);
    // Connecting does not report the current tab, so the first visibility is applied by hand.
    showTab(tabs->currentIndex());
}

void OrderScreen::notify(const QString& text) {
    // Without a message bar the text is dropped silently.
    auto* bar = ui::MessageBar::of(this);
    if (!bar) return;
    bar->hideMessage();
    bar->showText(text);
}

void OrderScreen::syncSoon() {
    if (!_session.isConnected()) return;
    requestSync(_container);
}

bool OrderScreen::canVoidPrepared() const {
    return _session.role == AppRole::cajero || _session.role == AppRole::administrador;
}

// The product is taken by value because the coroutine suspends, and the tile's reference may no
// longer be valid when it resumes.
QCoro::Task<void> OrderScreen::add(db::Product product, bool askAlways) {
    if (_order && orderStatus::isClosed(_order->status)) {
        notify(QStringLiteral("El pedido ya está %1.").arg(_order->status));
        co_return;
    }
    ui::StillShown shown(this);
    // Read afresh on every tap: groups may have arrived with a sync since the last one.
    _container.invalidate(productModifiersProvider(product.id));
    const QList<ModifierGroupOptions> groups = co_await _container.future(productModifiersProvider(product.id));
    if (!shown) co_return;
    // A product without groups, added by a plain tap, skips the dialog and goes in with the
    // request's default quantity, notes and modifiers.
    AddItemRequest request{.productId = product.id};
    if (!groups.isEmpty() || askAlways) {
        const auto chosen = co_await showItemOptions(this, groups, product);
        // An empty result means that the dialog was dismissed, and nothing is added.
        if (!chosen || !shown) co_return;
        request.modifierIds = chosen->modifierIds;
        request.quantity = chosen->quantity;
        request.notes = chosen->note;
    }
    co_await _container.read(orderRepositoryProvider).addItem(_orderId, request);
}

QCoro::Task<void> OrderScreen::move() {
    if (!_order) co_return;
    ui::StillShown shown(this);
    // The free tables are a snapshot from when the picker opens. One may be taken before the
    // choice is made, which is why moveToTable() reports success and a refusal asks for another
    // table.
    const auto chosen = co_await TablePicker::ask(this, TablePicker::freeTables(_tables));
    if (!chosen || !shown) co_return;
    const bool moved = co_await _container.read(orderRepositoryProvider).moveToTable(_orderId, chosen->id);
    if (!shown) co_return;
    if (moved) {
        syncSoon();
        notify(QStringLiteral("Pedido pasado a ") + chosen->name);
    } else {
        notify(chosen->name + QStringLiteral(" ya no está libre. Elige otra mesa."));
    }
}

QCoro::Task<void> OrderScreen::release() {
    if (!_order) co_return;
    // One line that is neither pending nor voided blocks the release. Two pending lines and a
    // voided one pass, with pending = 2 in the confirmation text; a single sent line stops it
    // here.
    for (const auto& l : _lines) {
        if (l.status != lineStatus::pendiente && l.status != lineStatus::anulado) {
            notify(QStringLiteral("Ya hay platillos en cocina: este pedido se cierra al cobrarlo en caja."));
            co_return;
        }
    }
    int pending = 0;
    for (const auto& l : _lines) {
        if (l.status == lineStatus::pendiente) ++pending;
    }
    // Copied before the waits, because the closing message still needs the name after the
    // cancellation may have changed the order.
    const auto table = tableName();
    const QString action = table ? QStringLiteral("Liberar ") + *table : QStringLiteral("Cancelar pedido");
    QStringList text{QStringLiteral("El pedido ") + _order->number + QStringLiteral(" se cancela") +
                     (table ? QStringLiteral(" y la mesa queda libre.") : QStringLiteral("."))};
    if (pending == 1) text << QStringLiteral("Se descarta 1 platillo que no se envió a cocina.");
    if (pending > 1) text << QStringLiteral("Se descartan %1 platillos que no se enviaron a cocina.").arg(pending);
    ui::StillShown shown(this);
    const bool yes = co_await ui::confirm(this, QStringLiteral("¿%1?").arg(action), text.join(QLatin1Char(' ')),
                                          QStringLiteral("No"), action);
    if (!yes || !shown) co_return;
    const bool cancelled = co_await _container.read(orderRepositoryProvider).cancel(_orderId);
    if (!shown) co_return;
    if (cancelled) {
        syncSoon();
        // notify() finds the message bar through this screen, so it runs before finish().
        notify(table ? *table + QStringLiteral(" quedó libre") : QStringLiteral("Pedido cancelado"));
        finish();
    } else {
        notify(QStringLiteral("El pedido ya no se puede cancelar."));
    }
}

QCoro::Task<void> OrderScreen::send() {
    if (_sending) co_return;
    if (_order && orderStatus::isClosed(_order->status)) co_return;
    // Set before the first suspension, so a second tap returns at the guard above; refresh()
    // passes the state on to the ticket at once.
    _sending = true;
    refresh();
    ui::StillShown shown(this);
    // The screen may be destroyed during the waits below. What is needed afterwards is therefore
    // copied into locals here, and members are reached only through self.
    QPointer<OrderScreen> self(this);
    // The application's bar outlives this screen: the outcome is told even after a back.
    QPointer<ui::MessageBar> bar = ui::MessageBar::of(this);
    QPointer<QWidget> host = this->window();
    Container& container = _container;
    const QString orderId = _orderId;
    const Session session = _session;
    auto finishSending = [&] {
        if (self && shown) {
            self->_sending = false;
            self->refresh();
        }
    };
    auto show = [&](const ui::Message& message) {
        if (!bar) return;
        bar->hideMessage();
        bar->showMessage(message);
    };

    QList<db::OrderItem> sent;
    try {
        // A connected terminal owes the tickets of what it sends in the same transaction.
        sent = co_await container.read(orderRepositoryProvider)
                   .sendToKitchen(orderId, session.isConnected() ? std::optional<QString>(session.displayName)
                                                                 : std::nullopt);
    } catch (...) {
        finishSending();
        show({QStringLiteral("No se pudo enviar a cocina: ") + errorText(std::current_exception()), std::nullopt, {}, {}, true});
        co_return;
    }

    int unprinted = 0;
    std::optional<QString> printFailure;
    std::optional<QString> notPrepared;
    // A terminal that is not connected, or a send that returned no lines, skips both the printing
    // and the sync and ends at the last message below.
    if (session.isConnected() && !sent.isEmpty()) {
        try {
            const TicketOutcome tickets = co_await container.read(ticketPreparerProvider).printKitchenTickets(orderId);
            unprinted = tickets.unprinted;
            if (tickets.notPrepared) {
                notPrepared = *tickets.notPrepared;
                // notPrepared already carries the words for the user, so the underlying error is
                // only reported. Without it, the error itself becomes the message's text.
                if (tickets.detail) reportDetachedError(tickets.detail);
            } else if (tickets.detail) {
                printFailure = errorText(tickets.detail);
            }
        } catch (...) {
            // Caught apart from the send: the lines are already in the kitchen's hands as far as
            // the data goes, so a printing error must not be shown as a failed send.
            printFailure = errorText(std::current_exception());
        }
        // The lines are stored and sent: the server hears of them whatever the printer did.
        requestSync(container);
    }

    // The message's button can call this long after the coroutine has ended. The window pointer is
    // therefore copied, and the captured reference denotes the container itself, not a local.
    auto openQueue = [&container, host] {
        if (host) detach(showPrintQueue(host, container));
    };
    // Only one message is shown, the most specific first: with a print error and two unprinted
    // tickets, the error is told and the count is left out.
    if (notPrepared) {
        show({QStringLiteral("Pedido registrado, pero las comandas no se pudieron preparar porque %1; avisa a cocina.")
                  .arg(*notPrepared),
              std::nullopt, QStringLiteral("Ver"), openQueue, true});
    } else if (printFailure) {
        show({QStringLiteral("Pedido registrado, pero las comandas no se imprimieron (%1). Avisa a cocina.").arg(*printFailure),
              std::nullopt, QStringLiteral("Ver"), openQueue, true});
    } else if (unprinted > 0) {
        show({QStringLiteral("Pedido registrado, pero %1 comanda(s) no se imprimieron. Avisa a cocina.").arg(unprinted),
              std::nullopt, QStringLiteral("Ver"), openQueue, true});
    } else {
        show({QStringLiteral("Enviado a cocina"), 4000});
    }
    // On the success path sending ends only here, so a new send cannot start while tickets are
    // still being printed.
    finishSending();
}

QCoro::Task<void> OrderScreen::voidLine(db::OrderItem line) {
    if (_session.role == AppRole::comensal || _session.role == AppRole::mesa) co_return;
    // Any status other than enviado counts as prepared, and then only a cajero or administrador
    // may go on.
    const bool prepared = line.status != lineStatus::enviado;
    if (prepared && !canVoidPrepared()) {
        notify(QStringLiteral("Ya se está preparando: pídele a la caja o al encargado que lo anule."));
        co_return;
    }
    ui::StillShown shown(this);
    const QString lineText = quantityLabel(line.quantity) + QStringLiteral(" × ") + line.productName;
    const auto reason = co_await VoidDialog::ask(this, lineText, prepared);
    if (!reason || !shown) co_return;
    // force follows the role, not the status seen before the dialog, which may be out of date by
    // now. The result is the text of a refusal, or nothing when the line was voided.
    const auto refusal = co_await _container.read(orderRepositoryProvider)
                             .voidItems(_orderId, {line.id}, VoidRequest{.force = canVoidPrepared(), .reason = *reason});
    if (!shown) co_return;
    if (!refusal) {
        notify(line.productName + QStringLiteral(": anulado."));
        syncSoon();
    } else {
        notify(*refusal);
    }
}

}  // namespace qv
