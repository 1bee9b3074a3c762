#pragma once

#include "core/data/local/app_database.h"

#include <QList>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;

namespace qv {

namespace ui {
class IconButton;
class Text;
}  // namespace ui

// One line of the ticket: "2 × Café" with its options, note and kitchen state, its amount and
// at most one action. A long press asks to void it.
class TicketLineRow : public QWidget {
    Q_OBJECT
public:
    enum class Action { None, Remove, Deliver, Void };
    static constexpr int actionSlotWidth = 48;

    explicit TicketLineRow(QWidget* parent = nullptr);

    void set(const db::OrderItem& line, const QList<db::OrderItemModifier>& modifiers, Action action,
             bool longPressVoids);

    const db::OrderItem& line() const { return _line; }
    ui::Text* titleText() const { return _title; }
    ui::Text* detailText() const { return _detail; }
    ui::Text* amountText() const { return _amount; }
    // The action button shown, null when there is none.
    ui::IconButton* actionButton() const;
    Action action() const { return _action; }

signals:
    void actionTriggered(const db::OrderItem& line, TicketLineRow::Action action);
    void longPressed(const db::OrderItem& line);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyStrike();

    db::OrderItem _line{};
    QList<db::OrderItemModifier> _modifiers;
    bool _shown = false;
    Action _action = Action::None;
    bool _longPressVoids = false;
    ui::Text* _title;
    ui::Text* _detail;
    ui::Text* _amount;
    ui::IconButton* _remove;
    ui::IconButton* _deliver;
    ui::IconButton* _void;
    QWidget* _slot;
    QTimer _press;
};

}  // namespace qv
