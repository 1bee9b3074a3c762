#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/session.h"
#include "core/data/repositories/unpaid_order.h"
#include "core/di/container.h"
#include "ui/kit/card.h"
#include "ui/kit/keyed_children.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace qv::ui {
class Card;
class ListTile;
class Text;
}  // namespace qv::ui

namespace qv {

// The open till: the orders left to charge and the invoices of the shift.
class CashBody : public QWidget {
    Q_OBJECT
public:
    CashBody(Container& container, Session session, db::CashSession cashSession, QWidget* parent = nullptr);

    const db::CashSession& cashSession() const { return _cashSession; }
    // The card of an unpaid order and the row of an invoice, by id (tests).
    ui::Card* orderCard(const QString& orderId) const { return _orders->find(orderId); }
    QWidget* invoiceRow(const QString& invoiceId) const { return _invoices->find(invoiceId); }

private:
    void showOrders(const QList<UnpaidOrder>& orders);
    void showInvoices(const QList<db::Invoice>& invoices);
    QCoro::Task<void> openCheckout(UnpaidOrder order);
    QCoro::Task<void> voidInvoice(db::Invoice invoice);

    Container& _container;
    Session _session;
    db::CashSession _cashSession;
    ui::Text* _noOrders;
    ui::Text* _noInvoices;
    std::unique_ptr<ui::KeyedChildren<QString, ui::Card>> _orders;
    std::unique_ptr<ui::KeyedChildren<QString, QWidget>> _invoices;
};

}  // namespace qv
