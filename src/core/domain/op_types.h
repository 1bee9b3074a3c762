/*
 * Names each operation type once as a shared string constant and groups the constants into two
 * lists. The lists copy the constants when they are initialised, so the constants have to be
 * defined above them. Code that compares types should use these names, because a misspelt literal
 * would compile and simply never match.
 */
#pragma once

// The outbox operation types. The relayed ones also travel over the LAN hub while the server
// cannot be reached.

#include <QString>
#include <QStringList>

namespace qv::opType {

inline const QString orderOpen = QStringLiteral("order.open");
inline const QString orderAddItems = QStringLiteral("order.add_items");
inline const QString orderSend = QStringLiteral("order.send");
inline const QString orderRemoveItems = QStringLiteral("order.remove_items");
// A type of its own beside "order.remove_items"; code that handles lines leaving an order has to
// consider both.
inline const QString itemVoid = QStringLiteral("item.void");
inline const QString orderCancel = QStringLiteral("order.cancel");
inline const QString orderMoveTable = QStringLiteral("order.move_table");
inline const QString itemsAdvance = QStringLiteral("items.advance");
inline const QString paymentRegister = QStringLiteral("payment.register");
// Not in `relayed`, although "payment.register" is.
inline const QString invoiceVoid = QStringLiteral("invoice.void");
inline const QString orderDiscount = QStringLiteral("order.discount");
inline const QString orderDiscountRemove = QStringLiteral("order.discount_remove");
inline const QString orderCustomer = QStringLiteral("order.customer");
inline const QString deliveryAssign = QStringLiteral("delivery.assign");
inline const QString deliveryAdvance = QStringLiteral("delivery.advance");
inline const QString cashOpen = QStringLiteral("cash.open");
inline const QString cashMovement = QStringLiteral("cash.movement");
inline const QString cashClose = QStringLiteral("cash.close");
inline const QString waitlistAdd = QStringLiteral("waitlist.add");
inline const QString waitlistUpdate = QStringLiteral("waitlist.update");
inline const QString reservationUpdate = QStringLiteral("reservation.update");
inline const QString productSoldOut = QStringLiteral("product.sold_out");
inline const QString clockIn = QStringLiteral("clock.in");
inline const QString clockOut = QStringLiteral("clock.out");

// Holds all 24 constants above. Nothing ties the list to them, so a new type has to be added here
// by hand.
inline const QStringList all{orderOpen,     orderAddItems,  orderSend,          orderRemoveItems, itemVoid,
                             orderCancel,   orderMoveTable, itemsAdvance,       paymentRegister,  invoiceVoid,
                             orderDiscount, orderDiscountRemove, orderCustomer, deliveryAssign,   deliveryAdvance,
                             cashOpen,      cashMovement,   cashClose,          waitlistAdd,      waitlistUpdate,
                             reservationUpdate, productSoldOut, clockIn,        clockOut};

// A subset of `all` with nine types. Discounts, customer, delivery, cash, waitlist, reservation,
// sold-out and clock types are left out.
inline const QStringList relayed{orderOpen, orderAddItems, orderSend,    orderRemoveItems, itemVoid,
                                 orderCancel, orderMoveTable, itemsAdvance, paymentRegister};

}  // namespace qv::opType
