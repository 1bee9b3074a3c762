#pragma once

#include "core/data/local/app_database.h"
#include "core/data/local/demo_data.h"
#include "core/data/local/settings_store.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"
#include "core/printing/ticket_preparer.h"

#include "support/await.h"

#include <QString>

#include <memory>

#include <utility>

namespace qv::test {

// The fiscal range the tests' invoices take their numbers from.
inline QString invoiceRangeJson(qint64 next, qint64 end, const QString& deadline = QStringLiteral("2099-12-31")) {
    return QStringLiteral(R"({"id":7,"cai":"35A1B2-C3D4E5-F6A7B8-C9D0E1-F2A3B4-C5","prefix":"000-001-01-",)"
                          R"("range_start":1,"range_end":%1,"next_number":%2,"deadline":"%3"})")
        .arg(end)
        .arg(next)
        .arg(deadline);
}

// A till's own objects over a database folder, built as the program builds them.
struct TicketTerminal {
    explicit TicketTerminal(const QString& folder,
                            std::shared_ptr<PrintTransport> transport = createPlatformTransport({}))
        : db(db::DatabasePaths{folder + "/docs", folder + "/tmp"}),
          settings(db),
          cashier(db, settings),
          orders(db),
          print(db, std::move(transport)),
          tickets(db, settings, print) {}

    // The demonstration catalogue, a receipt printer (1) and a kitchen printer (2) on one printer's
    // port on 127.0.0.1, and a fiscal range ending at `rangeEnd`; a range already there is kept.
    void seed(quint16 printerPort, qint64 rangeEnd) {
        await(DemoData(db, settings).ensureLoaded());
        for (const auto& [id, purpose] : {std::pair<qint64, const char*>{1, "factura"}, {2, "comanda"}}) {
            auto p = db::PrintersCompanion::insert(
                {.name = QString::fromLatin1(purpose), .purpose = QString::fromLatin1(purpose), .connection = "lan"});
            p.id = id;
            p.address = std::optional<QString>("127.0.0.1");
            p.port = printerPort;
            await(db.insert(db.printers(), p, db::InsertMode::OrReplace));
        }
        if (!await(settings.read("invoice_range"))) await(settings.write("invoice_range", invoiceRangeJson(1, rangeEnd)));
    }

    db::AppDatabase db;
    db::SettingsStore settings;
    CashierRepository cashier;
    OrderRepository orders;
    PrintService print;
    TicketPreparer tickets;
};

}  // namespace qv::test
