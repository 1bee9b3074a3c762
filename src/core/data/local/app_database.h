/*
 * Gives the application typed access to the database while the SQL work is left to the engine's
 * worker. One macro list of tables produces the accessors, their storage and the descriptor list,
 * so a table is added in a single place. Reads and writes wrap their arguments in a job that takes
 * a Tx; watched reads also pass the set of tables they depend on. Since a job runs after the call
 * has returned, it captures copies, or pointers to descriptors that live as long as this object.
 */
#pragma once

#include "core/data/local/database_engine.h"
#include "core/data/local/tables.h"

#include <QCoroTask>

#include <memory>
#include <mutex>

namespace qv::db {

// Accessor name and schema name of the 26 tables, in creation order.
#define QV_ALL_TABLES(X)                                 \
    X(categories, Categories)                            \
    X(products, Products)                                \
    X(diningTables, DiningTables)                        \
    X(orders, Orders)                                    \
    X(orderItems, OrderItems)                            \
    X(outboxOps, OutboxOps)                              \
    X(syncState, SyncState)                              \
    X(modifierGroups, ModifierGroups)                    \
    X(modifiers, Modifiers)                              \
    X(productModifierGroups, ProductModifierGroups)      \
    X(orderItemModifiers, OrderItemModifiers)            \
    X(kitchenStations, KitchenStations)                  \
    X(printers, Printers)                                \
    X(printJobs, PrintJobs)                              \
    X(paymentMethods, PaymentMethods)                    \
    X(cashSessions, CashSessions)                        \
    X(cashMovements, CashMovements)                      \
    X(invoices, Invoices)                                \
    X(payments, Payments)                                \
    X(timeEntries, TimeEntries)                          \
    X(relayOps, RelayOps)                                \
    X(relaySent, RelaySent)                              \
    X(hubOrders, HubOrders)                              \
    X(deliveries, Deliveries)                            \
    X(drivers, Drivers)                                  \
    X(deliveryPartners, DeliveryPartners)

// The one object through which the system reaches the terminal's SQLite file. Nothing is opened
// until the first statement; every statement runs on the database worker, in order.
class AppDatabase {
public:
    explicit AppDatabase(DatabasePaths paths);
    ~AppDatabase();
    // The engine and the descriptors are given this object's address, so it must stay in place.
    // Deleting the copy operations also rules out moves.
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    static constexpr int schemaVersion = 11;

// For (categories, Categories) this yields categories(), which creates a CategoriesTable on first
// use and returns the same one afterwards. call_once lets several threads ask at the same time
// without building it twice. The method can be const because it changes what _slots points to and
// not the pointer itself.
#define QV_DB_ACCESSOR(accessor, Schema)                                               \
    const Schema##Table& accessor() const {                                            \
        std::call_once(_slots->accessor##Once, [this] { _slots->accessor.reset(new Schema##Table(this)); }); \
        return *_slots->accessor;                                                      \
    }
    QV_ALL_TABLES(QV_DB_ACCESSOR)
#undef QV_DB_ACCESSOR

    // The 26 descriptors in creation order.
    std::vector<const TableBase*> allTables() const;

    DatabaseEngine& engine() const { return *_engine; }
    QString filePath() const { return _engine->filePath(); }
    void close() { _engine->close(); }

    // Reads.
    template <class D>
    QCoro::Task<QList<typename D::Record>> get(Select<D> q) const {
        // The select is captured by value, since the caller's object may be gone when the job
        // runs.
        return run<QList<typename D::Record>>([q](Tx& tx) { return tx.get(q); });
    }
    template <class D>
    QCoro::Task<typename D::Record> getSingle(Select<D> q) const {
        return run<typename D::Record>([q](Tx& tx) { return tx.getSingle(q); });
    }
    template <class D>
    QCoro::Task<std::optional<typename D::Record>> getSingleOrNull(Select<D> q) const {
        return run<std::optional<typename D::Record>>([q](Tx& tx) { return tx.getSingleOrNull(q); });
    }
    QCoro::Task<QList<JoinedRow>> getJoined(JoinedSelect q) const;
    QCoro::Task<QList<ColumnsRow>> getColumns(SelectOnly q) const;
    QCoro::Task<qint64> count(const TableBase& t, std::optional<Expr> where = std::nullopt) const;

    // Watched reads: the current result at once, then again after every change of a table read.
    // The statement's text is built here once; every re-run only binds and steps it.
    template <class D>
    Stream<QList<typename D::Record>> watch(Select<D> q) const {
        // sql() fills args while it builds the text, so it has to run before the lambda captures
        // both. The values then stay in step with the placeholders on each run.
        QList<SqlValue> args;
        const QString sql = q.sql(args);
        return _engine->watchJob<QList<typename D::Record>>(
            [sql, args](Tx& tx) { return tx.getRecords<D>(sql, args); }, q.readsFrom());
    }
    template <class D>
    Stream<std::optional<typename D::Record>> watchSingleOrNull(Select<D> q) const {
        // Here the job carries the select itself and hands it to the Tx on each run, where watch
        // carries finished text.
        return _engine->watchJob<std::optional<typename D::Record>>([q](Tx& tx) { return tx.getSingleOrNull(q); },
                                                                   q.readsFrom());
    }
    Stream<QList<JoinedRow>> watchJoined(JoinedSelect q) const;
    Stream<QList<ColumnsRow>> watchColumns(SelectOnly q) const;
    Stream<qint64> watchCount(const TableBase& t, std::optional<Expr> where = std::nullopt) const;

    // Writes.
    template <class D>
    QCoro::Task<qint64> insert(const D& t, typename D::Companion c, InsertMode mode = InsertMode::Plain) const {
        // Captures a copy of the descriptor along with the row; the concrete type is known here,
        // so nothing is sliced.
        return run<qint64>([t, c, mode](Tx& tx) { return tx.insert(t, c, mode); });
    }
    template <class D>
    QCoro::Task<qint64> insertOnConflictUpdate(const D& t, typename D::Companion c) const {
        return run<qint64>([t, c](Tx& tx) { return tx.insertOnConflictUpdate(t, c); });
    }
    template <class D>
    QCoro::Task<qint64> update(const D& t, std::optional<Expr> where, typename D::Companion c) const {
        return run<qint64>([t, where, c](Tx& tx) { return tx.update(t, where, c); });
    }
    QCoro::Task<qint64> deleteWhere(const TableBase& t, std::optional<Expr> where = std::nullopt) const;

    // Runs `body` whole on the database worker in one SQLite transaction. The body must capture
    // values only and never await. Its exception rolls everything back and reaches the caller.
    template <class F>
    auto transaction(F body) const -> QCoro::Task<decltype(body(std::declval<Tx&>()))> {
        using R = decltype(body(std::declval<Tx&>()));
        // The flag set to true is what tells this call from the plain run below. std::function
        // needs a copyable callable, so a body that captures a move-only value, such as a
        // unique_ptr, won't compile.
        return _engine->run<R>(std::function<R(Tx&)>(std::move(body)), true);
    }

    // Inserts in one transaction (or inside the running one); announces its tables at the end.
    class Batch {
    public:
        // Keeps a reference, so the database must outlive the batch.
        explicit Batch(const AppDatabase& db) : _db(db) {}
        const AppDatabase& db() const { return _db; }
        template <class D>
        void insert(const D& t, typename D::Companion c, InsertMode mode = InsertMode::Plain) {
            // Only records the insert; no statement runs until run(). The row is copied, so the
            // caller may reuse its companion for the next one.
            _ops.push_back([t, c, mode](Tx& tx) { tx.insert(t, c, mode); });
        }
        // Replays the inserts in the order they were added, and an exception from one skips the
        // rest. The list isn't cleared, so a second call would insert the same rows again.
        void run(Tx& tx) const {
            // Also entered when the engine has already begun a transaction, as it has when batch()
            // is the caller.
            tx.transaction([this](Tx& inner) {
                for (const auto& op : _ops) op(inner);
            });
        }

    private:
        const AppDatabase& _db;
        std::vector<std::function<void(Tx&)>> _ops;
    };
    template <class F>
    QCoro::Task<void> batch(F fill) const {
        // Shared ownership keeps the recorded inserts alive until the job has run and makes copies
        // of the job cheap.
        auto b = std::make_shared<Batch>(*this);
        // Runs at once on the caller's side, before anything is queued: three inserts become three
        // recorded operations in one job. If it throws, no job is sent.
        fill(*b);
        return _engine->run<void>([b](Tx& tx) { b->run(tx); }, true);
    }

    QCoro::Task<qint64> customStatement(QString sql, QList<SqlValue> args = {}) const;
    QCoro::Task<QList<ResultRow>> customSelect(QString sql, QList<SqlValue> args = {}) const;
    Stream<QList<ResultRow>> customSelectWatch(QString sql, QList<SqlValue> args, QSet<QString> tables) const;

private:
    // Common path of the single statements. It names the result type for the engine and leaves its
    // second argument at the default, unlike transaction and batch.
    template <class R, class F>
    QCoro::Task<R> run(F f) const {
        return _engine->run<R>(std::function<R(Tx&)>(std::move(f)));
    }

    // One flag and one pointer for each table, named after the accessor. An empty pointer means
    // that the table hasn't been asked for yet.
    struct Slots {
#define QV_DB_SLOT(accessor, Schema)              \
    std::once_flag accessor##Once;                \
    std::unique_ptr<Schema##Table> accessor;
        QV_ALL_TABLES(QV_DB_SLOT)
#undef QV_DB_SLOT
    };
    // Declared before the engine on purpose: members are built in this order and destroyed in
    // reverse, so the descriptors' storage exists for the engine's whole life.
    std::unique_ptr<Slots> _slots;
    std::unique_ptr<DatabaseEngine> _engine;
};

}  // namespace qv::db
