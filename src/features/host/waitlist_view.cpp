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
#include "ui/kit/page.h"
#include "ui/kit/text.h"
#include "ui/url_launcher.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv::host {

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
    outer->addStretch();
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);
    scroll->setObjectName(QStringLiteral("waitlistScroll"));
}

qint64 WaitlistView::waitedMinutes(const WaitlistEntry& e, const QDateTime& clock) { return e.createdAt.secsTo(clock) / 60; }

void WaitlistView::setEntries(const QList<WaitlistEntry>& entries, const QDateTime& clock) {
    _empty->setVisible(entries.isEmpty());
    findChild<QScrollArea*>(QStringLiteral("waitlistScroll"))->setVisible(!entries.isEmpty());
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const WaitlistEntry e = entries[i];
        const qint64 waited = waitedMinutes(e, clock);
        QStringList parts{QStringLiteral("Espera %1 de %2 min").arg(waited).arg(e.quotedMinutes)};
        if (e.status == waitlistStatus::avisado) parts << QStringLiteral("ya se le avisó");
        if (e.notes && !e.notes->isEmpty()) parts << *e.notes;

        auto* card = new ui::Card;
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(14);
        row->addWidget(new ui::Badge(QString::number(i + 1)), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ui::Text(QStringLiteral("%1 · %2 pers.").arg(e.name, QString::number(e.partySize)), TextRole::BodyLarge);
        title->setObjectName(QStringLiteral("title"));
        title->setWordWrap(true);
        auto* subtitle = new ui::Text(parts.join(QStringLiteral(" · ")), TextRole::BodyMedium);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        subtitle->setWordWrap(true);
        subtitle->setColorRole(waited > e.quotedMinutes ? ColorRole::Error : ColorRole::OnSurfaceVariant);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        if (e.phone) {
            auto* tell = new ui::IconButton(QStringLiteral("notifications_active"), QStringLiteral("Avisar por WhatsApp"));
            connect(tell, &QToolButton::clicked, this, [this, e] { notify(e); });
            row->addWidget(tell);
        }
        auto* seated = new ui::IconButton(QStringLiteral("event_seat"), QStringLiteral("Ya se sentó"));
        connect(seated, &QToolButton::clicked, this, [this, e] { setStatus(e, waitlistStatus::sentado); });
        row->addWidget(seated);
        auto* gone = new ui::IconButton(QStringLiteral("directions_walk"), QStringLiteral("Se fue"));
        connect(gone, &QToolButton::clicked, this, [this, e] { setStatus(e, waitlistStatus::seFue); });
        row->addWidget(gone);
        _list->addWidget(card);
    }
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

}  // namespace qv::host
