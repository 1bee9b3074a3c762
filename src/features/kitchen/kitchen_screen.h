#pragma once

#include "core/async/stream.h"
#include "core/data/repositories/kitchen_ticket.h"
#include "core/sync/sync_status.h"
#include "features/kitchen/ticket_card.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/page.h"

#include <QDateTime>
#include <QList>

#include <optional>
#include <utility>

class QHBoxLayout;
class QScrollArea;

namespace qv {

class Container;

namespace ui {
class Button;
class Chip;
class FlowLayout;
class IconView;
class StateView;
class Text;
}  // namespace ui

// The kitchen display: one card per order and station with the lines still to cook, chips to
// pick a station, how orders arrive (live or every 15 s) and a banner while offline.
class KitchenScreen : public ui::Page {
    Q_OBJECT
public:
    // Order id and station id.
    using TicketKey = std::pair<QString, std::optional<qint64>>;

    explicit KitchenScreen(Container& container, QWidget* parent = nullptr);
    ~KitchenScreen() override;

    std::optional<qint64> selectedStation() const { return _station; }
    QList<kitchen::TicketCard*> cards() const;
    QList<ui::Chip*> chips() const { return _chips; }
    ui::StateView* tickets() const { return _state; }
    QWidget* banner() const { return _banner; }
    ui::Text* bannerText() const { return _bannerText; }
    ui::Button* retryButton() const { return _retry; }
    ui::Text* arrivalLabel() const { return _arrivalText; }
    // How orders arrive and whether the terminal is cut off, from the sync controller's status.
    void showSyncStatus(const SyncStatus& status);

private:
    void selectStation(std::optional<qint64> station);
    void showTickets();
    void advance(QString orderId, QStringList lineIds, QString status);

    Container& _container;
    std::optional<qint64> _station;
    QList<KitchenTicket> _ticketList;
    bool _loaded = false;
    std::optional<QDateTime> _clock;
    Subscription _ticketsSub;

    QWidget* _arrival;
    ui::IconView* _arrivalIcon;
    ui::Text* _arrivalText;
    QWidget* _banner;
    ui::IconView* _bannerIcon;
    ui::Text* _bannerText;
    ui::Button* _retry;
    QScrollArea* _chipsArea;
    QHBoxLayout* _chipsRow;
    QList<ui::Chip*> _chips;
    QList<std::optional<qint64>> _chipIds;
    ui::StateView* _state;
    ui::FlowLayout* _flow;
    std::unique_ptr<ui::KeyedChildren<TicketKey, kitchen::TicketCard>> _cards;
};

}  // namespace qv
