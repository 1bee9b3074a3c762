/*
 * Sets up a SyncEngine and its HttpSyncApi between a test database and a scripted server on this
 * machine. A test queues operations or scripts an answer, runs one of the engine's tasks to its
 * end, and then reads the outcome back from the outbox, the settings or a dump of the whole
 * database. The members build on one another in the order they are declared: the address comes
 * from the server, the API reads address and token through pointers, and the engine refers to the
 * API and the stores. The engine's clock is a fixed function, so times can be compared exactly.
 */
#pragma once

#include "core/data/local/app_database.h"
#include "core/data/local/settings_keys.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/api_exception.h"
#include "core/data/remote/http_sync_api.h"
#include "core/security/memory_secure_store.h"
#include "core/sync/sync_engine.h"
#include "support/api_error.h"
#include "support/await.h"
#include "support/push_ledger.h"
#include "support/staff_server.h"
#include "support/sync_fixture.h"
#include "support/test_database.h"

#include <QStringList>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qv::test {

using namespace std::chrono_literals;

// A terminal's database, a staff server double on 127.0.0.1 and the engine between them.
class SyncEngineTest : public ::testing::Test {
protected:
    // Keeps the pointer, not the text, and copies the value each time the API asks. A test can
    // assign serverUrl or token, or reset it to nothing, and the next read sees the change without
    // a new API object. The optional pointed to must outlive the API.
    static HttpSyncApi::TextReader reader(std::optional<QString>* value) {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(*value); };
    }

    // An address where nothing listens: every request fails at once without an answer.
    static QString deadAddress() {
        QTcpServer probe;
        // Port 0 makes the system choose a free port; once the probe is closed, nobody listens on
        // that number.
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    template <class T>
    static T run(QCoro::Task<T>&& task) {
        return await(std::move(task));
    }

    template <class T>
    static ApiException apiError(QCoro::Task<T>&& task) {
        // The qualification is needed: a bare apiError would find this member first and call
        // itself without end.
        return test::apiError(std::move(task));
    }

    // A pending operation with a chosen payload text; ids sort in creation order.
    QString addOp(const QString& type, const QString& aggregateId, const QString& payload = QStringLiteral("{}"),
                  QDateTime createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0))) {
        // Pads the number to four digits (op-0001, op-0002) because ids compare as text: without
        // the zeros, op-10 would sort before op-2.
        const QString opId = QStringLiteral("op-%1").arg(++_ops, 4, 10, QLatin1Char('0'));
        run(database->insert(database->outboxOps(), db::OutboxOpsCompanion::insert({
                                                        .opId = opId,
                                                        .type = type,
                                                        .aggregateId = aggregateId,
                                                        .payload = payload,
                                                        .createdAt = createdAt,
                                                    })));
        return opId;
    }
    QStringList addOps(int count) {
        QStringList ids;
        for (int i = 0; i < count; ++i) ids << addOp(QStringLiteral("order.open"), QStringLiteral("ord-%1").arg(i));
        return ids;
    }

    QList<db::OutboxOp> outbox() {
        const auto& t = database->outboxOps();
        // Row ids follow insertion. Operations from addOp share one default createdAt, so the time
        // could not tell their order.
        return run(database->get(db::select(t).orderBy({t.rowidAsc()})));
    }
    std::optional<db::OutboxOp> op(const QString& opId) {
        const auto& t = database->outboxOps();
        return run(database->getSingleOrNull(db::select(t).where(t.opId.equals(opId))));
    }

    std::optional<QString> setting(const char* key) { return run(settings.read(QString::fromLatin1(key))); }
    void setSetting(const char* key, const QString& value) { run(settings.write(QString::fromLatin1(key), value)); }

    // Serves `answer` for every pull.
    void servePull(const Json& answer) {
        server.on("GET", QStringLiteral("/api/v1/staff/sync/pull"), ScriptedResponse::json(answer));
    }

    // Every row of every table and every setting, as sorted text: equal dumps, equal databases.
    QStringList dump() {
        QStringList lines;
        for (const db::TableBase* t : database->allTables()) {
            const auto rows = run(database->customSelect(QStringLiteral("SELECT * FROM \"%1\"").arg(t->actualTableName())));
            for (const auto& row : rows) {
                QStringList cells;
                for (const auto& v : row.values()) {
                    cells << std::visit(
                        [](const auto& x) -> QString {
                            using X = std::decay_t<decltype(x)>;
                            // A cell holds one of several types. Bytes become hex so that binary
                            // columns fit in a line of text; the last branch takes the numbers.
                            if constexpr (std::is_same_v<X, std::monostate>) return QStringLiteral("NULL");
                            else if constexpr (std::is_same_v<X, QString>) return x;
                            else if constexpr (std::is_same_v<X, QByteArray>) return QString::fromLatin1(x.toHex());
                            else return QString::number(x);
                        },
                        v);
                }
                lines << t->actualTableName() + QLatin1Char('|') + cells.join(QLatin1Char('|'));
            }
        }
        // Drops the order in which tables and rows were read, so only the content decides whether
        // two dumps are equal.
        lines.sort();
        return lines;
    }

    static QDateTime fixedNow() { return QDateTime(QDate(2026, 3, 1), QTime(14, 30, 5, 250)); }

    // Construction follows this order and destruction reverses it: the server must exist before
    // serverUrl asks for its address, and the engine goes before everything it refers to.
    TestDatabase database;
    db::SettingsStore settings{*database};
    StaffServer server;
    PushLedger ledger{server};
    std::optional<QString> serverUrl = server.baseUrl();
    std::optional<QString> token = QStringLiteral("tok-sync");
    // A small answer cap, so a huge answer is cheap to send.
    static HttpSyncApi::Timeouts limits() {
        HttpSyncApi::Timeouts t{2000ms, 2000ms};
        t.maxBody = 256 * 1024;
        return t;
    }
    HttpSyncApi api{reader(&serverUrl), reader(&token), limits()};
    MemorySecureStore secrets;
    SyncEngine engine{*database, api, settings, secrets, &SyncEngineTest::fixedNow};

private:
    // Each test gets a new fixture object, so the numbering starts again at op-0001.
    int _ops = 0;
};

}  // namespace qv::test
