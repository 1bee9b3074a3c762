/*
 * Lists free tables in a dialog and turns a press into the chosen table. The constructor gives
 * each button the index of its table, and ask uses that index on its own copy of the same list, so
 * both must keep the same order. freeTables does the filtering beforehand; the dialog itself shows
 * whatever list it is given.
 */
#include "features/orders/table_picker.h"

#include "core/domain/status_words.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/text.h"

#include <QVBoxLayout>

namespace qv {

TablePicker::TablePicker(const QList<db::DiningTable>& freeTables, QWidget* parent)
    : ui::Dialog(QStringLiteral("Cambiar de mesa"), parent), _tables(freeTables) {
    setPanelWidth(420);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* intro = new ui::Text(freeTables.isEmpty() ? QStringLiteral("No hay mesas libres en este momento.")
                                                    : QStringLiteral("El pedido completo pasa a la mesa que elijas."),
                               TextRole::BodyMedium);
    intro->setWordWrap(true);
    column->addWidget(intro);
    QString area;
    ui::FlowLayout* flow = nullptr;
    for (int i = 0; i < freeTables.size(); ++i) {
        const db::DiningTable& t = freeTables[i];
        // A group starts whenever the area differs from the previous table's, so the list must
        // arrive grouped: A, A, B gives two headings, but A, B, A gives three. Testing flow first
        // lets a table with a blank area still open the first group.
        if (!flow || t.area != area) {
            area = t.area;
            auto* heading = new ui::Text(area, TextRole::TitleSmall);
            heading->setColorRole(ColorRole::OnSurfaceVariant);
            column->addWidget(heading);
            auto* host = new QWidget;
            flow = new ui::FlowLayout(host, 8, 8);
            flow->setContentsMargins(0, 0, 0, 0);
            column->addWidget(host);
        }
        auto* b = new ui::Button(QStringLiteral("%1 · %2 pers.").arg(t.name).arg(t.seats), ui::Button::Variant::Outlined);
        connect(b, &QPushButton::clicked, this, [this, i] { finish(i); });
        flow->addWidget(b);
        _buttons.insert(t.id, b);
    }
    setContent(content);
    // The invalid QVariant keeps closing apart from index 0, which is a valid choice.
    addAction(QStringLiteral("Cerrar"), QVariant());
}

ui::Button* TablePicker::tableButton(qint64 tableId) const { return _buttons.value(tableId); }

QList<db::DiningTable> TablePicker::freeTables(const QList<db::DiningTable>& tables) {
    QList<db::DiningTable> out;
    for (const auto& t : tables) {
        if (!t.currentOrderId && t.status == tableStatus::libre) out << t;
    }
    return out;
}

QCoro::Task<std::optional<db::DiningTable>> TablePicker::ask(QWidget* screen, QList<db::DiningTable> freeTables) {
    auto* picker = new TablePicker(freeTables);
    const QVariant chosen = co_await picker->exec(screen);
    if (!chosen.isValid()) co_return std::nullopt;
    const int index = chosen.toInt();
    // The range test keeps an index outside the list from reaching the lookup.
    if (index < 0 || index >= freeTables.size()) co_return std::nullopt;
    co_return freeTables[index];
}

}  // namespace qv
