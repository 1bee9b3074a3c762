#include "features/orders/ready_notices.h"

#include "features/orders/floor_providers.h"
#include "ui/kit/message_bar.h"

#include <QApplication>
#include <QSet>

namespace qv {

std::optional<QString> readyMessage(const QList<ReadyItem>& previous, const QList<ReadyItem>& next) {
    QSet<QString> known;
    for (const auto& item : previous) known.insert(item.itemId);
    QStringList destinations;
    QList<QStringList> labels;
    for (const auto& item : next) {
        if (known.contains(item.itemId)) continue;
        qsizetype at = destinations.indexOf(item.destination);
        if (at < 0) {
            destinations << item.destination;
            labels << QStringList();
            at = destinations.size() - 1;
        }
        labels[at] << item.label;
    }
    if (destinations.isEmpty()) return std::nullopt;
    QStringList lines;
    for (qsizetype i = 0; i < destinations.size(); ++i)
        lines << destinations[i] + QStringLiteral(": ") + labels[i].join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

ReadyNotices::ReadyNotices(Container& container, qint64 userId, QObject* parent, Alert alert)
    : QObject(parent), _alert(alert ? std::move(alert) : Alert([] { QApplication::beep(); })) {
    // The first data is compared with an empty list: everything ready at that moment is new.
    _subscription = container.listen(readyItemsProvider(userId),
                                     [this](const AsyncValue<QList<ReadyItem>>& v) { onChange(v); });
}

void ReadyNotices::onChange(const AsyncValue<QList<ReadyItem>>& value) {
    // Loading and errors stand for the data they still carry (none: an empty list).
    const QList<ReadyItem> next = value.valueOr({});
    const auto text = readyMessage(_last, next);
    _last = next;
    if (!text) return;
    _alert();  // haptics have no desktop counterpart; the sound stands for both
    auto* bar = ui::MessageBar::of(nullptr);
    if (!bar) return;
    bar->hideMessage();
    bar->showMessage(ui::Message{QStringLiteral("Listo para llevar\n") + *text, noticeDurationMs, {}, {}, true});
}

void listenForReadyItems(Container& container, QObject* caller, qint64 userId) {
    // One listener per caller and user: a second call for the same user keeps the running one
    // (and what it has announced), a call for another user replaces it.
    const QString name = QStringLiteral("qvReadyNotices:%1").arg(userId);
    for (auto* old : caller->findChildren<ReadyNotices*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (old->objectName() == name) return;
        delete old;
    }
    auto* notices = new ReadyNotices(container, userId, caller);
    notices->setObjectName(name);
}

}  // namespace qv
