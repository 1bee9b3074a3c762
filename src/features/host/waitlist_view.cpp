/*
 * Shows the parties waiting for a table and turns taps on a party's buttons into status changes.
 * setEntries gives each entry a key and a position and passes them to the keyed rows, whose set
 * fills a row from its entry. A row keeps a copy of that entry and sends it along with its
 * signals, so the view looks nothing up when a button is pressed. Both signals can end in
 * setStatus, which writes through the repository and then asks for a sync; the rows change only
 * with the next setEntries.
 */
#include "features/host/waitlist_view.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "core/providers/shell_providers.h"
#include "features/host/chat_link.h"
#include "features/host/empty_view.h"
#include "features/orders/sync_request.h"
#include "ui/kit/badge.h"
#include "ui/kit/card.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/page.h"
#include "ui/kit/text.h"
#include "ui/url_launcher.h"

#include <QHash>
#include <algorithm>
#include <QPointer>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::hoststand {

// One waiting party; its buttons act on the entry it shows now.
class WaitlistRow : public ui::Card {
    Q_OBJECT
public:
    WaitlistRow() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(14);
        _position = new ui::Badge;
        row->addWidget(_position, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        _title = new ui::Text({}, TextRole::BodyLarge);
        _title->setObjectName(QStringLiteral("title"));
        _title->setWordWrap(true);
        _subtitle = new ui::Text({}, TextRole::BodyMedium);
        _subtitle->setObjectName(QStringLiteral("subtitle"));
        _subtitle->setWordWrap(true);
        texts->addWidget(_title);
        texts->addWidget(_subtitle);
        row->addLayout(texts, 1);
        _row = row;
        auto* seated = new ui::IconButton(QStringLiteral("event_seat"), QStringLiteral("Ya se sentó"));
        connect(seated, &QToolButton::clicked, this, [this] { emit statusRequested(_entry, waitlistStatus::sentado); });
        row->addWidget(seated);
        auto* gone = new ui::IconButton(QStringLiteral("directions_walk"), QStringLiteral("Se fue"));
        connect(gone, &QToolButton::clicked, this, [this] { emit statusRequested(_entry, waitlistStatus::seFue); });
        row->addWidget(gone);
    }

    void set(const WaitlistEntry& e, int position, const QDateTime& clock) {
        _entry = e;
        const qint64 waited = WaitlistView::waitedMinutes(e, clock);
        QStringList parts{QStringLiteral("Espera %1 de %2 min").arg(waited).arg(e.quotedMinutes)};
        if (e.status == waitlistStatus::avisado) parts << QStringLiteral("ya se le avisó");
        if (e.notes && !e.notes->isEmpty()) parts << *e.notes;
        _position->setText(QString::number(position));
        // Passing both strings to one arg call fills the markers in a single pass, so a name that
        // itself contains "%2" is shown as typed. Chained calls would substitute inside it.
        _title->setText(QStringLiteral("%1 · %2 pers.").arg(e.name, QString::number(e.partySize)));
        _subtitle->setText(parts.join(QStringLiteral(" · ")));
        // A party exactly at its quote is still on time: with 20 minutes quoted, 20 waited keeps
        // the normal colour and 21 takes the error one.
        _subtitle->setColorRole(waited > e.quotedMinutes ? ColorRole::Error : ColorRole::OnSurfaceVariant);
        // Only a party with a phone can be told; the button exists only then.
        if (e.phone && !_tell) {
            _tell = new ui::IconButton(QStringLiteral("notifications_active"), QStringLiteral("Avisar por WhatsApp"));
            connect(_tell, &QToolButton::clicked, this, [this] { emit notifyRequested(_entry); });
            // Index 2 comes after the badge (0) and the text column (1), so the button lands ahead
            // of the seated and gone buttons.
            _row->insertWidget(2, _tell);
        } else if (!e.phone && _tell) {
            _row->removeWidget(_tell);
            // deleteLater keeps the button alive until the event loop runs, and it remains a child
            // of the card once out of the layout, so it is hidden at once.
            _tell->hide();
            _tell->deleteLater();
            _tell = nullptr;
        }
    }

signals:
    void notifyRequested(const WaitlistEntry& entry);
    void statusRequested(const WaitlistEntry& entry, const QString& status);

private:
    WaitlistEntry _entry;
    ui::Badge* _position;
    ui::Text* _title;
    ui::Text* _subtitle;
    QHBoxLayout* _row;
    QPointer<ui::IconButton> _tell;
};

WaitlistView::WaitlistView(Container& container, QWidget* parent) : QWidget(parent), _container(container) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    _empty = new EmptyView(QStringLiteral("hourglass_empty"),
                           QStringLiteral("Nadie está esperando mesa.\nCuando el salón se llene, anota aquí a quien llegue."));
    stack->addWidget(_empty);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 12, 16, ui::Page::floatingButtonClearance);
    _list = new QVBoxLayout;
    _list->setSpacing(8);
    outer->addLayout(_list);
    // The stretch belongs to the outer layout, so it keeps a short list at the top without
    // becoming an item of _list, which rows() walks.
    outer->addStretch();
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);
    scroll->setObjectName(QStringLiteral("waitlistScroll"));
    _rows = std::make_unique<ui::KeyedChildren<std::pair<QString, int>, WaitlistRow>>(_list);
}

// Defined here because the unique_ptr needs the complete KeyedChildren type to delete it, and the
// header only declares it.
WaitlistView::~WaitlistView() = default;

// A party written down on a terminal whose clock runs ahead has not waited a negative time.
qint64 WaitlistView::waitedMinutes(const WaitlistEntry& e, const QDateTime& clock) {
    // Whole minutes only: 119 seconds give 1, and an entry created 90 seconds after the clock
    // gives -1, raised to 0.
    return std::max<qint64>(0, e.createdAt.secsTo(clock) / 60);
}

void WaitlistView::setEntries(const QList<WaitlistEntry>& entries, const QDateTime& clock) {
    _empty->setVisible(entries.isEmpty());
    // The scroll area is no member: it is found by the object name set in the constructor and used
    // without a null check, so both strings must change together.
    findChild<QScrollArea*>(QStringLiteral("waitlistScroll"))->setVisible(!entries.isEmpty());
    struct Item {
        std::pair<QString, int> key;
        const WaitlistEntry* entry;
        int position;
    };
    QList<Item> items;
    QHash<QString, int> seen;
    // The counter gives a repeated id its own key: ids a, b, a become (a,0), (b,0), (a,1) at
    // positions 1, 2, 3. The items point into entries, which must stay unchanged until the update
    // is done.
    for (int i = 0; i < entries.size(); ++i) items.append({{entries[i].id, seen[entries[i].id]++}, &entries[i], i + 1});
    _rows->update(
        items, [](const Item& i) { return i.key; },
        [this](const Item&) {
            auto* row = new WaitlistRow;
            // Connected once, when the row is made. The signal carries the entry, so a row that is
            // later given newer data needs no new connection.
            connect(row, &WaitlistRow::notifyRequested, this, [this](const WaitlistEntry& e) { notify(e); });
            connect(row, &WaitlistRow::statusRequested, this,
                    [this](const WaitlistEntry& e, const QString& status) { setStatus(e, status); });
            return row;
        },
        [&clock](WaitlistRow* row, const Item& i) { row->set(*i.entry, i.position, clock); });
}

QList<QWidget*> WaitlistView::rows() const {
    QList<QWidget*> out;
    for (int i = 0; i < _list->count(); ++i) {
        if (auto* w = _list->itemAt(i)->widget()) out << w;
    }
    return out;
}

ui::Text* WaitlistView::subtitleOf(const QWidget* row) { return row->findChild<ui::Text*>(QStringLiteral("subtitle")); }

void WaitlistView::setStatus(const WaitlistEntry& entry, const QString& status) {
    // The lambda captures nothing: entry and status are parameters, copied into the coroutine
    // frame, so they outlive this call. The view is not used inside, but the container must live
    // until the coroutine ends.
    detach([](Container& container, WaitlistEntry entry, QString status) -> QCoro::Task<void> {
        co_await container.read(benefitsRepositoryProvider).updateWaitlist(entry, status);
        requestSync(container);
    }(_container, entry, status));
}

void WaitlistView::notify(const WaitlistEntry& entry) {
    const QString message = QStringLiteral("Hola %1, ¡tu mesa ya está lista! Te esperamos en la entrada.").arg(entry.name);
    // Only a link that actually opened tells the guest; otherwise the party stays as it was.
    if (!_container.read(ui::urlLauncherProvider).open(ChatLink::to(entry.phone.value_or(QString()), message))) return;
    setStatus(entry, waitlistStatus::avisado);
}

}  // namespace qv::hoststand

#include "waitlist_view.moc"
