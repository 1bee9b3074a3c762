#pragma once

#include "core/data/repositories/kitchen_ticket.h"
#include "ui/kit/card.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

class QVBoxLayout;

namespace qv::ui {
class Button;
class ListTile;
class Text;
template <class Key, class W>
class KeyedChildren;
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
    ~TicketCard() override;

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
    // places them by their hint. Kept until something inside the card changes, so laying out the
    // flow does not lay out the text of every card again.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

signals:
    void advanceRequested(const QString& orderId, const QStringList& lineIds, const QString& targetStatus);

private:
    void syncLines(const QList<KitchenLine>& before);
    void showLine(ui::ListTile* row, const KitchenLine& line);
    void refreshHeader();
    void forgetHeight() const { _heightWidth = -1; }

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
    std::unique_ptr<ui::KeyedChildren<QString, ui::ListTile>> _lineRows;
    QList<QWidget*> _rows;
    ui::Button* _start;
    ui::Button* _allReady;
    mutable int _heightWidth = -1;
    mutable int _height = 0;
};

}  // namespace qv::kitchen
