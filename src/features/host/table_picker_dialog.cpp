/*
 * Asks which free table a party gets: pick() loads the tables, offered() filters and orders them,
 * and each becomes a tile whose index is the dialog's answer. The result is empty when the screen
 * is gone or the dialog closes without a choice.
 */
#include "features/host/table_picker_dialog.h"

#include "core/di/container.h"
#include "core/domain/status_words.h"
#include "features/orders/catalog_providers.h"
#include "ui/kit/dialog.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/text.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::hoststand {

QList<db::DiningTable> TablePickerDialog::offered(const QList<db::DiningTable>& tables, qint64 partySize) {
    QList<db::DiningTable> free;
    for (const auto& t : tables) {
        if (t.status == tableStatus::libre) free << t;
    }
    // Tables that fit come first, smallest first, then those too small, also ascending: for 4
    // people, seats 2, 8, 4, 6 become 4, 6, 8, 2. The stable sort keeps tables of equal size in
    // their incoming order.
    std::stable_sort(free.begin(), free.end(), [partySize](const db::DiningTable& a, const db::DiningTable& b) {
        const bool aFits = a.seats >= partySize, bFits = b.seats >= partySize;
        if (aFits != bFits) return aFits;
        return a.seats < b.seats;
    });
    return free;
}

QString TablePickerDialog::optionText(const db::DiningTable& t, qint64 partySize) {
    QString text = QStringLiteral("%1 · %2 · %3 lugares").arg(t.name, t.area, QString::number(t.seats));
    if (t.seats < partySize) text += QStringLiteral(" (pequeña)");
    return text;
}

QCoro::Task<std::optional<db::DiningTable>> TablePickerDialog::pick(QWidget* screen, Container& container,
                                                                   qint64 partySize) {
    QPointer<QWidget> shown(screen);
    QList<db::DiningTable> all;
    try {
        all = co_await container.future(tablesProvider);
    } catch (...) {
        // An unreadable table list offers no table.
    }
    // Loading suspends, so the screen may be gone before there is a dialog to open on it.
    if (!shown) co_return std::nullopt;
    const QList<db::DiningTable> tables = offered(all, partySize);
    auto* dialog = new ui::Dialog(QStringLiteral("¿En qué mesa? (%1 personas)").arg(partySize));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (tables.isEmpty()) column->addWidget(new ui::Text(QStringLiteral("No hay mesas libres ahora.")));
    for (int i = 0; i < tables.size(); ++i) {
        auto* tile = new ui::ListTile(optionText(tables[i], partySize));
        tile->setLeadingIcon(QStringLiteral("table_restaurant"));
        tile->setTappable(true);
        // i indexes tables, a list local to this call, so the choice still matches if the stored
        // tables change while the dialog is open.
        QObject::connect(tile, &ui::ListTile::clicked, dialog, [dialog, i] { dialog->finish(i); });
        column->addWidget(tile);
    }
    dialog->setContent(list);
    const QVariant chosen = co_await dialog->exec(screen);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return tables.value(chosen.toInt());
}

}  // namespace qv::hoststand
