#pragma once

#include "core/data/local/app_database.h"
#include "core/data/repositories/session.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QMenu;

namespace qv {

class Container;
class MenuPane;
class TicketPanel;

namespace ui {
class Divider;
class IconButton;
}  // namespace ui

// Building one order: the menu and the ticket side by side (or as two tabs on a narrow window).
// Dishes are added here, sent to the kitchen, voided, and the order moved or released.
class OrderScreen : public ui::Page {
    Q_OBJECT
public:
    OrderScreen(Container& container, QString orderId, Session session, QWidget* parent = nullptr);
    ~OrderScreen() override;

    // "Mesa 3 · C1-000012", "Rappi · 8841 · C1-000013", "Pedido" while loading.
    static QString titleFor(const std::optional<db::Order>& order, const std::optional<QString>& tableName);

    // Adds one line of the product, through the options dialog when it has option groups or
    // when `askAlways`.
    QCoro::Task<void> add(db::Product product, bool askAlways = false);
    QCoro::Task<void> move();
    QCoro::Task<void> release();
    QCoro::Task<void> send();
    QCoro::Task<void> voidLine(db::OrderItem line);

    // Replaces the message showing.
    void notify(const QString& text);
    // Asks for a sync without waiting, on a connected terminal.
    void syncSoon();
    bool canVoidPrepared() const;

    const QString& orderId() const { return _orderId; }
    const std::optional<db::Order>& order() const { return _order; }
    const QList<db::OrderItem>& lines() const { return _lines; }
    bool isSending() const { return _sending; }
    bool isWide() const { return _wide; }
    MenuPane* menu() const { return _menu; }
    TicketPanel* ticket() const { return _ticket; }
    // The options button; null while the order offers no options.
    ui::IconButton* optionsButton() const { return _options; }
    // The entries the options button offers now ("Cambiar de mesa", "Liberar mesa", ...).
    QStringList optionLabels() const;
    // Runs an entry of the options menu by its label.
    void runOption(const QString& label);

    static constexpr int wideWidth = 900;
    static constexpr int ticketWidth = 380;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();
    void applyLayout();
    std::optional<QString> tableName() const;
    void showOptions();
    void paintOptionIcons();

    Container& _container;
    QString _orderId;
    Session _session;
    std::optional<db::Order> _order;
    bool _orderLoaded = false;
    QList<db::OrderItem> _lines;
    QList<db::DiningTable> _tables;
    std::optional<qint64> _selectedCategory;
    bool _sending = false;
    bool _wide = true;
    bool _layoutSet = false;
    bool _refreshQueued = false;

    MenuPane* _menu;
    TicketPanel* _ticket;
    ui::Divider* _divider;
    ui::IconButton* _options = nullptr;
    QMenu* _optionsMenu = nullptr;
};

}  // namespace qv
