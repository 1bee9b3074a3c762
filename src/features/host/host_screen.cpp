/*
 * Shows the reservations and the waiting list on two tabs, fed by three watched sources: the
 * stored reservations, the waiting list and a clock. Their callbacks store what arrived and call
 * refresh(), which redraws the error line, the tab counts, the keyed card list and the waiting
 * list from those members. The tab bar drives the page stack, so a tap and showTab() switch pages
 * by the same path. Adding a party from the floating button ends on the second tab.
 */
#include "features/host/host_screen.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/host/add_waitlist_dialog.h"
#include "features/host/empty_view.h"
#include "features/host/host_providers.h"
#include "features/host/reservation_card.h"
#include "features/host/waitlist_view.h"
#include "features/orders/floor_providers.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHash>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv {

// One icon just before each tab's centred label, in the label's colour; it lets taps through.
class HostScreen::TabIcons : public QObject {
public:
    static constexpr int size = 20;
    static constexpr int gap = 8;

    // The bar is the parent of this object and of the icons, so they go away with it. No layout
    // manages the icons: whatever moves a label has to end in place(), including the new label
    // texts that refresh() sets.
    TabIcons(QTabBar* tabs, const QStringList& names) : QObject(tabs), _tabs(tabs) {
        for (const QString& name : names) {
            auto* icon = new ui::IconView(name, size, tabs);
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
            _icons << icon;
        }
        tabs->installEventFilter(this);
        connect(tabs, &QTabBar::currentChanged, this, [this] { place(); });
        ThemeController::onChange(this, [this] { place(); });
        place();
    }

    void place() {
        const auto& colors = ThemeController::current().colors;
        const QFontMetrics fm = _tabs->fontMetrics();
        for (int i = 0; i < _icons.size(); ++i) {
            ui::IconView* icon = _icons[i];
            if (i >= _tabs->count()) {
                icon->hide();
                continue;
            }
            // The label is taken as centred in its tab. With the centre at x 200 and a label 100
            // wide, textLeft is 150 and the icon starts at 150 - 8 - 20 = 122, so it ends 8 before
            // the text.
            const QRect tab = _tabs->tabRect(i);
            const int textLeft = tab.center().x() - fm.horizontalAdvance(_tabs->tabText(i)) / 2;
            icon->setGeometry(textLeft - gap - size, tab.center().y() - size / 2, size, size);
            icon->setColor(i == _tabs->currentIndex() ? colors.primary : colors.onSurfaceVariant);
            icon->show();
            icon->raise();
        }
    }

protected:
    // Only listens: the base result is returned, so the bar still handles these events itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _tabs && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                 event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    QTabBar* _tabs;
    QList<ui::IconView*> _icons;
};

HostScreen::HostScreen(Container& container, QWidget* parent)
    : ui::Page(QStringLiteral("Recepción"), parent), _container(container) {
    QTabBar* tabs = setTabs({QStringLiteral("Reservaciones (0)"), QStringLiteral("Lista de espera (0)")});
    // The tab bar's own icons sit at the far edge of these wide tabs; these stand by the label.
    _tabIcons = new TabIcons(tabs, {QStringLiteral("event_seat"), QStringLiteral("hourglass_top")});

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    _error = new ui::Text({}, TextRole::BodyMedium);
    _error->setWordWrap(true);
    _error->setColorRole(ColorRole::Error);
    _error->setContentsMargins(16, 8, 16, 8);
    _error->hide();
    bodyColumn->addWidget(_error);
    _pages = new QStackedWidget;
    bodyColumn->addWidget(_pages, 1);
    auto* resPage = new QWidget;
    auto* resStack = new QVBoxLayout(resPage);
    resStack->setContentsMargins(0, 0, 0, 0);
    _resEmpty = new hoststand::EmptyView(QStringLiteral("event_available"),
                                    QStringLiteral("No hay reservaciones para hoy ni mañana.\nLas que hagan los clientes en "
                                                   "la página o la app aparecerán aquí."));
    resStack->addWidget(_resEmpty);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 8, 16, ui::Page::floatingButtonClearance);
    _resList = new QVBoxLayout;
    _resList->setSpacing(10);
    outer->addLayout(_resList);
    outer->addStretch();
    // Works on _resList, which holds just the keyed widgets; the stretch that pushes the cards up
    // sits in the outer column.
    _resItems = std::make_unique<ui::KeyedChildren<QString, QWidget>>(_resList);
    scroll->setWidget(content);
    _resScroll = scroll;
    resStack->addWidget(scroll, 1);
    _pages->addWidget(resPage);
    _waitlist = new hoststand::WaitlistView(container);
    _pages->addWidget(_waitlist);
    setBody(body);
    // The pages were added in the order of the tabs, reservations at 0 and waiting list at 1, so a
    // tab index is also a page index.
    connect(tabs, &QTabBar::currentChanged, this, [this](int i) { _pages->setCurrentIndex(i); });

    setFloatingButton(QStringLiteral("person_add"), QStringLiteral("Anotar en espera"), [this] { openAddDialog(); });

    // A stored list that cannot be read keeps what was shown and says why.
    container.watch(reservationsProvider, this, [this](const AsyncValue<QList<Reservation>>& v) {
        _reservationsError = v.hasError() ? QStringLiteral("No se pudieron leer las reservaciones: ") + v.errorText() : QString();
        _reservations = v.valueOrNull() ? *v.valueOrNull() : QList<Reservation>{};
        refresh();
    });
    container.watch(waitlistProvider, this, [this](const AsyncValue<QList<WaitlistEntry>>& v) {
        _waitlistError = v.hasError() ? QStringLiteral("No se pudo leer la lista de espera: ") + v.errorText() : QString();
        // Only entries still waiting are kept, so _waiting.size() serves directly as the tab
        // count. Without a value the list ends up empty.
        _waiting.clear();
        if (v.valueOrNull()) {
            for (const auto& e : *v.valueOrNull()) {
                if (e.isWaiting()) _waiting << e;
            }
        }
        refresh();
    });
    container.watch(hostClockProvider, this, [this](const AsyncValue<QDateTime>& v) {
        if (v.valueOrNull()) {
            _clock = *v.valueOrNull();
            refresh();
        }
    });
}

// Defined here because destroying _resItems needs the complete KeyedChildren type, which the
// header only forward declares.
HostScreen::~HostScreen() = default;

void HostScreen::showTab(int index) { tabBar()->setCurrentIndex(index); }

void HostScreen::openAddDialog() {
    auto* dialog = new hoststand::AddWaitlistDialog(_container);
    // The party just added is shown where it now stands: on the waiting list.
    detach([](HostScreen* screen, hoststand::AddWaitlistDialog* dialog) -> QCoro::Task<void> {
        // The screen can be destroyed while the dialog is open, so it is checked again after the
        // wait. Screen and dialog come in as arguments because a coroutine keeps its parameters,
        // while captures would die with the temporary lambda.
        QPointer<HostScreen> self(screen);
        const QVariant added = co_await dialog->exec(screen);
        if (self && added.toBool()) self->showTab(1);
    }(this, dialog));
}

QString HostScreen::listError() const {
    QStringList errors;
    if (!_reservationsError.isEmpty()) errors << _reservationsError;
    if (!_waitlistError.isEmpty()) errors << _waitlistError;
    return errors.join(QLatin1Char('\n'));
}

void HostScreen::refresh() {
    _error->setText(listError());
    _error->setVisible(!listError().isEmpty());
    // _clock is empty until the first tick, and the system time stands in. One value serves the
    // whole pass, so the day split, the cards and the waiting list agree on the time.
    const QDateTime clock = _clock.value_or(QDateTime::currentDateTime());
    const QDate today = clock.toLocalTime().date();
    QList<Reservation> todays, others;
    // Days are compared in local time: at UTC-6, a start at 01:30 UTC belongs to the evening
    // before. Whatever is not today goes to others.
    for (const auto& r : _reservations) {
        (r.startsAt.toLocalTime().date() == today ? todays : others) << r;
    }
    // The tab counts only today's active reservations, while the list shows the rest too: three
    // today with one inactive give "Reservaciones (2)".
    int activeToday = 0;
    for (const auto& r : todays) activeToday += r.isActive() ? 1 : 0;
    tabBar()->setTabText(0, QStringLiteral("Reservaciones (%1)").arg(activeToday));
    tabBar()->setTabText(1, QStringLiteral("Lista de espera (%1)").arg(_waiting.size()));
    _tabIcons->place();

    const bool none = todays.isEmpty() && others.isEmpty();
    _resEmpty->setVisible(none);
    _resScroll->setVisible(!none);
    // Headers and cards in one keyed list: "h:" a header, "r:" a reservation by id.
    struct Item {
        QString key;
        QString header;
        // Points into todays or others, so neither list may change until update() below has
        // returned.
        const Reservation* reservation = nullptr;
    };
    QList<Item> items;
    // The list comes from the server: an id it repeats still gets a card of its own.
    QHash<qint64, int> seen;
    // The counter starts at 0 for a new id, so a reservation 7 sent twice gets the keys "r:7#0"
    // and "r:7#1", numbered in list order.
    auto cardKey = [&seen](const Reservation& r) { return QStringLiteral("r:%1#%2").arg(r.id).arg(seen[r.id]++); };
    if (!todays.isEmpty()) items.append({QStringLiteral("h:Hoy"), QStringLiteral("Hoy")});
    for (const auto& r : todays) items.append({cardKey(r), {}, &r});
    if (!others.isEmpty()) items.append({QStringLiteral("h:Mañana"), QStringLiteral("Mañana")});
    for (const auto& r : others) items.append({cardKey(r), {}, &r});
    // The second function only creates a bare card; the third gives it its reservation and the
    // clock. Headers fail the cast there and keep the text they were made with, which their key
    // already fixes.
    _resItems->update(
        items, [](const Item& i) { return i.key; },
        [this](const Item& i) -> QWidget* {
            if (!i.reservation) {
                auto* header = new ui::Text(i.header, TextRole::TitleMedium);
                header->setContentsMargins(4, 8, 0, 0);
                return header;
            }
            return new hoststand::ReservationCard(_container);
        },
        [&clock](QWidget* w, const Item& i) {
            if (auto* card = qobject_cast<hoststand::ReservationCard*>(w)) card->setReservation(*i.reservation, clock);
        });
    _waitlist->setEntries(_waiting, clock);
}

QList<hoststand::ReservationCard*> HostScreen::reservationCards() const {
    QList<hoststand::ReservationCard*> out;
    for (int i = 0; i < _resList->count(); ++i) {
        if (auto* c = qobject_cast<hoststand::ReservationCard*>(_resList->itemAt(i)->widget())) out << c;
    }
    return out;
}

QStringList HostScreen::reservationOutline() const {
    QStringList out;
    // Walks the layout, not the stored list, so the result is the order on screen.
    for (int i = 0; i < _resList->count(); ++i) {
        QWidget* w = _resList->itemAt(i)->widget();
        if (auto* c = qobject_cast<hoststand::ReservationCard*>(w)) {
            out << c->reservation().name;
        } else if (auto* t = qobject_cast<ui::Text*>(w)) {
            out << t->text();
        }
    }
    return out;
}

}  // namespace qv
