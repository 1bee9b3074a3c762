/*
 * Generates a table's record, change set and descriptor from one column list, so the three cannot
 * drift apart. The list is itself a macro that takes another macro and applies it to each entry;
 * QV_DB_TABLE expands it once for every place that needs something per column. The order of the
 * list therefore rules the record's fields, the column specs and the visits of forEachMember, and
 * the generic functions in table_ops.h reach the members through those visits.
 */
#pragma once

// Declares one table from a single column list. Each entry of the list is
//   X(member, "sql_name", Type, Null, Default, OnInsert, "constraint")
// Type: Int | Text | Real | Bool | DateTime | Bytes     Null: NotNull | Nullable
// Default: NoDefault or a C++ literal (0, 1.5, true, "libre")
// OnInsert: Auto | Required | Optional
// constraint: "" | "PRIMARY KEY AUTOINCREMENT" | "UNIQUE" | "REFERENCES orders (id)"
//   (booleans get their CHECK automatically)
// From it come the row record, the change set (with its insert form taking the required members)
// and the descriptor with one typed column per member. Use inside namespace qv::db.

#include "core/data/local/table_ops.h"

// The braces give numbers and booleans a zero value, so a fresh record has no indeterminate
// fields. A Nullable field starts as an empty optional.
#define QV_DB_FIELD(member, sql, Type, Null, Default, OnIns, Constraint) \
    ::qv::db::FieldT<::qv::db::types::Type, ::qv::db::types::Null> member{};
// Value adds a state of its own, present or absent, to the field type. For a Nullable column a
// present null and an absent member are thus different things.
#define QV_DB_MEMBER(member, sql, Type, Null, Default, OnIns, Constraint) \
    ::qv::db::Value<::qv::db::FieldT<::qv::db::types::Type, ::qv::db::types::Null>> member;
// The form of a column in the Required struct. Only columns marked Required get a member there, so
// the argument of insert lists just what an insertion must supply.
#define QV_DB_REQ_Required(member, Type, Null) \
    ::qv::db::Req<::qv::db::FieldT<::qv::db::types::Type, ::qv::db::types::Null>> member;
// Optional and Auto expand to nothing here, but the macros must exist because QV_DB_REQ forms
// their names by pasting.
#define QV_DB_REQ_Optional(member, Type, Null)
#define QV_DB_REQ_Auto(member, Type, Null)
// The OnInsert word of the entry is pasted onto the macro name and picks one of the three forms
// above. It must be written literally as Auto, Required or Optional, since an operand of ## is not
// expanded first.
#define QV_DB_REQ(member, sql, Type, Null, Default, OnIns, Constraint) QV_DB_REQ_##OnIns(member, Type, Null)
// Relies on the names c and r inside the generated insert. The value is moved out of r, which
// insert takes by value, so the caller's own object is affected only if it was moved in.
#define QV_DB_COPY_Required(member) c.member = std::move(r.member.v);
// Nothing is copied for the other two kinds: insert leaves those members as the change set's
// default constructor made them, and the caller sets them afterwards if wanted.
#define QV_DB_COPY_Optional(member)
#define QV_DB_COPY_Auto(member)
#define QV_DB_COPY(member, sql, Type, Null, Default, OnIns, Constraint) QV_DB_COPY_##OnIns(member)
// Yields one element of the braced list handed to makeTableSpec. The comma at its end is allowed
// in such a list, also after the last entry. The Default word is used as written, so NoDefault has
// to be visible where the table is declared, which is why declarations belong inside qv::db.
#define QV_DB_SPEC(member, sql, Type, Null, Default, OnIns, Constraint)                                   \
    ::qv::db::makeColumnSpec<::qv::db::types::Type>(sql, #member, ::qv::db::types::Null::nullable, Default, \
                                                    ::qv::db::OnInsert::OnIns, Constraint),
// Gives the visitor the column's spec together with pointers to the matching members of the record
// and the change set. The index i steps once for each entry, and cols was built from the same
// list, so specs and members stay paired; skipping an entry in one expansion would shift the ones
// after it.
#define QV_DB_VISIT(member, sql, Type, Null, Default, OnIns, Constraint) \
    f(cols[i++], &Record::member, &Companion::member);
// Runs as a default member initializer, after the TableBase part has been constructed, so the
// alias and spec it asks for are already in place. The type is the bare one even for a Nullable
// column.
#define QV_DB_COLUMN(member, sql, Type, Null, Default, OnIns, Constraint) \
    ::qv::db::Column<typename ::qv::db::types::Type::type> member{qualifier(), specColumn(sql)};
// Adds a rowid to the change set of tables declared WithRowid. It stands outside the column list,
// so forEachMember does not visit it and toColumns does not contain it; companionToString handles
// it separately.
#define QV_DB_ROWID_MEMBER_WithRowid ::qv::db::Value<qint64> rowid;
#define QV_DB_ROWID_MEMBER_NoRowid
// The same WithRowid or NoRowid word also becomes the hasRowid flag of the spec, so flag and
// member agree.
#define QV_DB_ROWID_BOOL_WithRowid true
#define QV_DB_ROWID_BOOL_NoRowid false

// With Schema Orders and RecordT Order this makes OrdersTable, Order and OrdersCompanion. The
// table class is declared first because the other two name it, and functions that need its full
// definition are defined after it. The spec is a function-local static: built once on first use,
// also with several threads, and alive until the program ends, so pointers to it and its columns
// stay valid in descriptors and aliases. Records have no constructors, so moving a list entry also
// changes the order for positional brace initialization.
#define QV_DB_TABLE(Schema, RecordT, sqlName, accessorName, keyColumns, Rowid, COLS)                         \
    class Schema##Table;                                                                                      \
    struct RecordT {                                                                                          \
        COLS(QV_DB_FIELD)                                                                                     \
        using Table = Schema##Table;                                                                          \
        friend bool operator==(const RecordT&, const RecordT&);                                               \
        QString toString() const;                                                                             \
        nlohmann::ordered_json toJson() const;                                                                \
    };                                                                                                        \
    struct Schema##Companion {                                                                                \
        COLS(QV_DB_MEMBER)                                                                                    \
        QV_DB_ROWID_MEMBER_##Rowid                                                                            \
        using Table = Schema##Table;                                                                          \
        struct Required {                                                                                     \
            COLS(QV_DB_REQ)                                                                                   \
        };                                                                                                    \
        static Schema##Companion insert([[maybe_unused]] Required r) {                                        \
            Schema##Companion c;                                                                              \
            COLS(QV_DB_COPY)                                                                                  \
            return c;                                                                                         \
        }                                                                                                     \
        friend bool operator==(const Schema##Companion&, const Schema##Companion&);                           \
        QString toString() const;                                                                             \
        ::qv::db::ColumnMap toColumns() const;                                                                \
    };                                                                                                        \
    class Schema##Table : public ::qv::db::TableBase {                                                        \
    public:                                                                                                   \
        using Record = RecordT;                                                                               \
        using Companion = Schema##Companion;                                                                  \
        static const ::qv::db::TableSpec& tableSpec() {                                                       \
            static const ::qv::db::TableSpec s = ::qv::db::makeTableSpec(                                     \
                #Schema, #RecordT, #Schema "Companion", sqlName, accessorName, keyColumns,                    \
                QV_DB_ROWID_BOOL_##Rowid, {COLS(QV_DB_SPEC)});                                                \
            return s;                                                                                         \
        }                                                                                                     \
        explicit Schema##Table(const ::qv::db::AppDatabase* db = nullptr, const QString& alias = {})         \
            : ::qv::db::TableBase(tableSpec(), db, alias) {}                                                  \
        Schema##Table createAlias(const QString& alias) const { return Schema##Table(attachedDatabase(), alias); } \
        template <class F>                                                                                    \
        static void forEachMember(F&& f) {                                                                    \
            const auto& cols = tableSpec().columns;                                                           \
            std::size_t i = 0;                                                                                \
            COLS(QV_DB_VISIT)                                                                                 \
        }                                                                                                     \
        COLS(QV_DB_COLUMN)                                                                                    \
    };                                                                                                        \
    inline bool operator==(const RecordT& a, const RecordT& b) { return ::qv::db::recordEquals(a, b); }         \
    inline QString RecordT::toString() const { return ::qv::db::recordToString(*this); }                      \
    inline nlohmann::ordered_json RecordT::toJson() const { return ::qv::db::recordToJson(*this); }           \
    inline size_t qHash(const RecordT& r, size_t seed = 0) { return ::qv::db::recordHash(r, seed); }          \
    inline bool operator==(const Schema##Companion& a, const Schema##Companion& b) {                         \
        return a.toColumns() == b.toColumns();                                                                \
    }                                                                                                         \
    inline size_t qHash(const Schema##Companion& c, size_t seed = 0) {                                        \
        return ::qv::db::columnMapHash(c.toColumns(), seed);                                                  \
    }                                                                                                         \
    inline QString Schema##Companion::toString() const { return ::qv::db::companionToString(*this); }         \
    inline ::qv::db::ColumnMap Schema##Companion::toColumns() const {                                         \
        return ::qv::db::columnMap<Schema##Table>(*this);                                                     \
    }
