#pragma once

// The restaurant's server for a whole day of service: the staff server double behind a relay
// that can go down, the push ledger (each op_id applied once), the setup answer, PIN sign-in for
// the branch's terminals, and pull answers with the branch's catalogue, printers, payment
// methods, fiscal range, LAN hub and the tables as the applied operations leave them.

#include "support/push_ledger.h"
#include "support/staff_server.h"
#include "support/switchable_relay.h"

#include <QHash>
#include <QString>

#include <optional>

namespace qv::test {

class DayServer {
public:
    struct Terminal {
        QString code;
        QString role;  // the role word of the signed-in user
        qint64 userId;
        QString userName;
    };
    // Catalogue ids.
    static constexpr qint64 burger = 1;        // L 150.00, 15 % included, grill
    static constexpr qint64 soda = 2;          // L 35.00, 15 % included, bar
    static constexpr qint64 cheese = 11;       // option of the burger, L 20.00
    static constexpr qint64 cashMethod = 1;    // "Efectivo"
    static constexpr qint64 cardMethod = 2;    // "Tarjeta", needs a reference
    static constexpr qint64 grill = 1;
    static constexpr qint64 bar = 2;
    static inline const char* hubKey = "clave-del-local";

    // `kitchenPrinterPort` and `receiptPrinterPort`: network printers on 127.0.0.1.
    DayServer(quint16 realtimePort, quint16 kitchenPrinterPort, quint16 receiptPrinterPort);

    // What the terminals are given as the server's address (the relay).
    QString baseUrl() const { return relay.baseUrl(); }
    // "QUENVIRA|<address>|CEN|<terminal>"
    QString connectionCode(const QString& terminal) const;

    void goDown() { relay.goDown(); }
    void comeBack() { relay.comeBack(); }

    // The hub address last advertised by a terminal, as the server hands it to the others.
    std::optional<QString> hubAddress() const { return _hubAddress; }
    // Operations received in push requests, counting every repeat.
    int opsReceived() const;
    // Pull requests answered per terminal code.
    int pullsOf(const QString& terminal) const { return _pulls.value(terminal); }
    // Table status and current order as the applied operations leave them.
    struct TableState {
        QString status;
        std::optional<QString> orderId;
    };
    TableState table(qint64 id) const;
    // The orders as the applied operations leave them, in the pull's form.
    Json orders() const;

    StaffServer server;
    PushLedger ledger{server};
    SwitchableRelay relay{server.port()};

private:
    Json _pullAnswer() const;
    QString _terminalOf(const RecordedRequest& r) const;

    quint16 _realtimePort;
    quint16 _kitchenPrinter;
    quint16 _receiptPrinter;
    QList<Terminal> _terminals;
    std::optional<QString> _hubAddress;
    QHash<QString, int> _pulls;
};

}  // namespace qv::test
