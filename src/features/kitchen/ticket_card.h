#pragma once

#include "core/data/repositories/kitchen_ticket.h"
#include "ui/kit/card.h"

#include <QDateTime>
#include <QStringList>

class QVBoxLayout;

namespace qv::ui {
class Button;
class Text;
}  // namespace qv::ui

namespace qv::kitchen {

// One order at one station on the kitchen display: destination and minutes since it was sent,
// its lines (tap one: ready), "Empezar" for the lines not started and "Todo listo".
class TicketCard : public ui::Card {
    Q_OBJECT
public:
    static constexpr int width = 320;
    static constexpr int lateMinutes = 15;

    explicit TicketCard(QWidget* parent = nullptr);

    // Rebuilds only what changed.
    void setTicket(const KitchenTicket& ticket, const QDateTime& now, bool showStation);
    const KitchenTicket& ticket() const { return _ticket; }

    // Whole minutes from `sentAt` to `now`, within 0..999.
    static int elapsedMinutes(const QDateTime& sentAt, const QDateTime& now);

    QString minutesText() const;
    bool isLate() const { return _late; }
    ui::Button* startButton() const { return _start; }
    ui::Button* allReadyButton() const { return _allReady; }
    // The tappable rows, in line order.
    QList<QWidget*> lineRows() const { return _rows; }

    // The height that shows every wrapped line at the card's fixed width: the flow of cards
    // places them by their hint.
    QSize sizeHint() const override;

signals:
    void advanceRequested(const QString& orderId, const QStringList& lineIds, const QString& targetStatus);

private:
    void rebuildLines();
    void refreshHeader();

    KitchenTicket _ticket;
    bool _hasTicket = false;
    bool _showStation = true;
    int _minutes = -1;
    bool _late = false;
    QWidget* _header;
    ui::Text* _destination;
    ui::Text* _minutesLabel;
    ui::Text* _numberLabel;
    QVBoxLayout* _lines;
    QList<QWidget*> _rows;
    ui::Button* _start;
    ui::Button* _allReady;
};

}  // namespace qv::kitchen
