#pragma once

#include "core/data/local/demo_data.h"
#include "core/data/local/settings_store.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"
#include "core/printing/ticket_preparer.h"

#include "support/await.h"
#include "support/ticket_terminal.h"

#include <QTemporaryDir>

#include <memory>

namespace qv::test {

// The demonstration restaurant in a real database file, with the till's repository, the print
// queue over real TCP, and helpers to make orders ready to charge.
class TillFixture {
public:
    TillFixture()
        : db(std::make_shared<db::AppDatabase>(db::DatabasePaths{_dir.path() + "/docs", _dir.path() + "/tmp"})),
          settings(*db),
          cashier(*db, settings),
          orders(*db),
          print(*db, createPlatformTransport({})),
          tickets(*db, settings, print) {
        await(DemoData(*db, settings).ensureLoaded());
    }

    // An order at a table with these products (id, quantity), every line sent to the kitchen.
    QString sentOrder(const QList<std::pair<qint64, double>>& products, std::optional<qint64> tableId = 3) {
        const QString id = await(orders.open({.channel = QStringLiteral("mesa"), .tableId = tableId,
                                              .terminalCode = QStringLiteral("T01")}));
        for (const auto& [product, quantity] : products)
            await(orders.addItem(id, {.productId = product, .quantity = quantity}));
        await(orders.sendToKitchen(id));
        return id;
    }

    // The receipt printer on 127.0.0.1 at `port`.
    void addReceiptPrinter(quint16 port, qint64 paperWidthMm = 80) {
        auto p = db::PrintersCompanion::insert({.name = QStringLiteral("Caja"), .purpose = QStringLiteral("factura"),
                                                .connection = QStringLiteral("lan")});
        p.id = 1;
        p.address = std::optional<QString>(QStringLiteral("127.0.0.1"));
        p.port = port;
        p.paperWidthMm = paperWidthMm;
        await(db->insert(db->printers(), p));
    }

    // A fiscal range with `left` numbers still to use, valid until `deadline`.
    void setInvoiceRange(qint64 next, qint64 end, const QString& deadline = QStringLiteral("2099-12-31")) {
        await(settings.write(QStringLiteral("invoice_range"), invoiceRangeJson(next, end, deadline)));
    }

    QList<db::OrderItem> chargeable(const QString& orderId) {
        const auto& it = db->orderItems();
        QList<db::OrderItem> out;
        for (const db::OrderItem& i : await(db->get(db::select(it).where(it.orderId.equals(orderId)))))
            if (!i.invoiceId && i.status != QLatin1String("pendiente") && i.status != QLatin1String("anulado")) out << i;
        return out;
    }

    db::Order order(const QString& orderId) {
        return *await(db->getSingleOrNull(db::select(db->orders()).where(db->orders().id.equals(orderId))));
    }

private:
    QTemporaryDir _dir;

public:
    std::shared_ptr<db::AppDatabase> db;
    db::SettingsStore settings;
    CashierRepository cashier;
    OrderRepository orders;
    PrintService print;
    TicketPreparer tickets;
};

}  // namespace qv::test
