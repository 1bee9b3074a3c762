#pragma once

#include "core/data/local/app_database.h"
#include "ui/kit/dialog.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace qv {

// Offers the free tables, by area, for moving a whole order.
class TablePicker : public ui::Dialog {
    Q_OBJECT
public:
    explicit TablePicker(const QList<db::DiningTable>& freeTables, QWidget* parent = nullptr);

    // The button of a table, null when it is not offered.
    ui::Button* tableButton(qint64 tableId) const;

    // Tables without a current order whose status is "libre", order kept.
    static QList<db::DiningTable> freeTables(const QList<db::DiningTable>& tables);
    // The table chosen, nothing when closed.
    static QCoro::Task<std::optional<db::DiningTable>> ask(QWidget* screen, QList<db::DiningTable> freeTables);

private:
    QList<db::DiningTable> _tables;
    QHash<qint64, ui::Button*> _buttons;
};

}  // namespace qv
