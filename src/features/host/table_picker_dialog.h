#pragma once

#include "core/data/local/tables.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QWidget;

namespace qv {

class Container;

namespace hoststand {

// "¿En qué mesa?": the free tables for a party, those big enough first, fewer seats first.
class TablePickerDialog {
public:
    // The chosen table, or nothing when dismissed.
    static QCoro::Task<std::optional<db::DiningTable>> pick(QWidget* screen, Container& container, qint64 partySize);
    // Free tables in the order offered.
    static QList<db::DiningTable> offered(const QList<db::DiningTable>& tables, qint64 partySize);
    static QString optionText(const db::DiningTable& table, qint64 partySize);
};

}  // namespace hoststand
}  // namespace qv
