#pragma once

#include "core/data/local/app_database.h"
#include "core/data/repositories/ready_item.h"
#include "core/data/repositories/reservation.h"
#include "core/data/repositories/session.h"
#include "core/domain/service_profile.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qv {

class Container;
class TableCard;

namespace ui {
class Chip;
class StateView;
}  // namespace ui

// The floor: the branch's tables by area, with their state, upcoming reservations and ready
// plates; opens a table's order or a new counter, takeaway or partner order.
class TablesScreen : public ui::Page {
    Q_OBJECT
public:
    TablesScreen(Container& container, Session session, QWidget* parent = nullptr);
    ~TablesScreen() override;

    // Start times of reservations in the window around `now` by table id (the last one listed
    // for a table wins).
    static QHash<qint64, QDateTime> reservationTimes(const QList<Reservation>& reservations, const QDateTime& now);

    // Opens the table's order or creates one, then shows it until it is closed. A second call
    // while one is opening does nothing.
    QCoro::Task<void> openOrder(std::optional<db::DiningTable> table = std::nullopt,
                                std::optional<db::DeliveryPartner> partner = std::nullopt,
                                std::optional<QString> externalReference = std::nullopt);
    // Counter or partner: asks when there are partners, then opens the order.
    QCoro::Task<void> newOrder();

    TableCard* card(qint64 tableId) const;
    ui::Chip* unprintedChip() const { return _unprinted; }
    ui::StateView* stateView() const { return _state; }
    bool isOpening() const { return _opening; }
    // The clock for reservation windows (tests fix it).
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); scheduleRebuild(); }

    // Rebuilds now instead of on the next turn of the event loop.
    void rebuildNow();

private:
    void scheduleRebuild();

    Container& _container;
    Session _session;
    std::function<QDateTime()> _clock = [] { return QDateTime::currentDateTime(); };

    std::optional<QList<db::DiningTable>> _tables;
    QString _tablesError;
    QList<db::DeliveryPartner> _partners;
    ServiceProfile _profile;
    QList<ReadyItem> _ready;
    QList<Reservation> _reservations;
    int _pendingJobs = 0;

    ui::StateView* _state;
    QVBoxLayout* _areas;
    QHash<QString, QWidget*> _areaWidgets;
    QHash<qint64, TableCard*> _cards;
    ui::Chip* _unprinted;
    bool _rebuildQueued = false;
    bool _opening = false;
    std::optional<bool> _fabShown;
};

}  // namespace qv
