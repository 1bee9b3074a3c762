#pragma once

#include "core/data/local/app_database.h"
#include "core/domain/service_profile.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class Button;
class Text;
template <class Key, class W>
class KeyedChildren;
}  // namespace ui

// The order's ticket: its lines with options, notes, kitchen state and amount, the totals and
// the send button. Lines still pending are removed here, ready ones marked delivered, sent ones
// voided through the screen's void action.
class TicketPanel : public QWidget {
    Q_OBJECT
public:
    using LineAction = std::function<void(const db::OrderItem&)>;

    // `voidLine` is empty for the roles that may not void.
    TicketPanel(Container& container, QString orderId, std::function<void()> send, LineAction voidLine,
                QWidget* parent = nullptr);
    ~TicketPanel() override;

    void setOrder(const std::optional<db::Order>& order, const QList<db::OrderItem>& lines, bool sending);

    // A line that may be voided: not invoiced, neither pending nor void.
    static bool voidable(const db::OrderItem& line);

    ui::Button* sendButton() const { return _send; }
    ui::Text* subtotalText() const { return _subtotal; }
    ui::Text* taxText() const { return _tax; }
    ui::Text* totalText() const { return _total; }
    ui::Text* emptyText() const { return _empty; }
    // The row of a line, null when not shown.
    QWidget* row(const QString& lineId) const;
    int rowCount() const;

private:
    void rebuild();
    void scheduleRebuild();

    Container& _container;
    QString _orderId;
    std::function<void()> _sendAction;
    LineAction _voidLine;
    std::optional<db::Order> _order;
    QList<db::OrderItem> _lines;
    QMap<QString, QList<db::OrderItemModifier>> _modifiers;
    ServiceProfile _profile;
    bool _sending = false;
    bool _rebuildQueued = false;

    ui::Text* _empty;
    QWidget* _list;
    QWidget* _scroll;
    QVBoxLayout* _rows;
    std::unique_ptr<ui::KeyedChildren<QString, QWidget>> _keyed;
    ui::Text* _subtotal;
    ui::Text* _tax;
    ui::Text* _total;
    ui::Button* _send;
};

}  // namespace qv
