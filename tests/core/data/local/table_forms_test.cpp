/*
 * Checks how generated records and change sets behave: their text and JSON forms, equality and
 * hashing, the insert and update checks, and the conversion of stored SQLite values into typed
 * members. No database is opened; rows are built by hand from SqlValue lists and mapped through
 * mapRow, which relies on the same kind of read functions that are tested directly. The expected
 * texts are exact, so a change in number or date formatting shows up here.
 */
#include "core/data/local/tables.h"

#include <gtest/gtest.h>

using namespace qv::db;

TEST(TableForms, CategoriesDefinition) {
    EXPECT_EQ(CategoriesTable::tableSpec().createTableSql(),
              "CREATE TABLE IF NOT EXISTS \"categories\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, "
              "\"sort_order\" INTEGER NOT NULL DEFAULT 0, \"is_active\" INTEGER NOT NULL DEFAULT 1 "
              "CHECK (\"is_active\" IN (0, 1)), PRIMARY KEY (\"id\"));");
}

TEST(TableForms, RecordTextAndJson) {
    Category c{1, "Bebidas", 2, true};
    EXPECT_EQ(c.toString(), "Category(id: 1, name: Bebidas, sortOrder: 2, isActive: true)");
    EXPECT_EQ(c.toJson().dump(), R"({"id":1,"name":"Bebidas","sortOrder":2,"isActive":true})");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(c, (Category{1, "Bebidas", 2, true}));
    EXPECT_EQ(qHash(c), qHash(Category{1, "Bebidas", 2, true}));
}

TEST(TableForms, InsertFormAndCheck) {
    // name is the only required column of categories: id is assigned by SQLite and the other two
    // have defaults.
    auto c = CategoriesCompanion::insert({.name = "Platos"});
    EXPECT_TRUE(verify<CategoriesTable>(c, true).isValid());
    // A present false is a value to write, not an absent member. The same change set passes as an
    // update and is refused as an insert because name is missing.
    CategoriesCompanion update{.isActive = false};
    EXPECT_TRUE(verify<CategoriesTable>(update, false).isValid());
    auto r = verify<CategoriesTable>(update, true);
    ASSERT_EQ(r.refused.size(), 1);
    EXPECT_EQ(r.refused[0].member, "name");
    auto m = CategoriesCompanion{.name = "x", .isActive = true}.toColumns();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].first, "name");
    EXPECT_EQ(m[1].first, "is_active");
    // The boolean arrives in the column map as the integer 1.
    EXPECT_EQ(std::get<qint64>(m[1].second), 1);
    auto s = SyncStateCompanion::insert({.key = "k", .value = "v"});
    EXPECT_EQ(s.toString(), "SyncStateCompanion(key: Value(k), value: Value(v), rowid: Value.absent())");
}

// Values such as 1500.0 and 123456789.125 would show an exponent or lose digits under a fixed
// short precision, and whole values must keep their ".0".
TEST(TableForms, RealsPrintAsTheirShortestDecimalText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{15.0, "15.0"}, {10.0, "10.0"}, {1500.0, "1500.0"}, {12000.0, "12000.0"}, {0.5, "0.5"},
                 {0.1, "0.1"},   {-2.25, "-2.25"}, {123456789.125, "123456789.125"}, {0.0, "0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProductsCompanion p{.taxRatePercent = c.value};
        // The closing parenthesis and comma are part of the searched text, so 0.1 followed by
        // further digits would not match.
        EXPECT_TRUE(p.toString().contains(QStringLiteral("taxRatePercent: Value(%1),").arg(c.text)))
            << p.toString().toStdString();
    }
    OrderItem line{"i", "o", 1, std::nullopt, "Café", 10.0, 3500, 0, 0, 15.0, true, 0, 3500,
                   std::nullopt, "pendiente", std::nullopt, std::nullopt, std::nullopt, QDateTime::fromSecsSinceEpoch(0)};
    EXPECT_TRUE(line.toString().contains("quantity: 10.0,")) << line.toString().toStdString();
    EXPECT_EQ(line.toJson()["quantity"].dump(), "10.0");
}

TEST(TableForms, StoredValuesAreReadByTheColumnType) {
    // Integers: a real is truncated toward zero, a text is read as a decimal integer.
    EXPECT_EQ(readInt(SqlValue(qint64(7))), 7);
    EXPECT_EQ(readInt(SqlValue(2.9)), 2);
    EXPECT_EQ(readInt(SqlValue(-2.9)), -2);
    // A leading zero does not switch to octal, which would have given 34.
    EXPECT_EQ(readInt(SqlValue(QString("042"))), 42);
    EXPECT_EQ(readInt(SqlValue(QString("-5"))), -5);
    EXPECT_EQ(readInt(SqlValue()), std::nullopt);
    // "1.5" is refused as a text although the real 2.9 above is truncated: only stored reals are
    // rounded toward zero.
    for (const QString& text : {QString("abc"), QString("1.5"), QString("0x10"), QString("")})
        EXPECT_THROW(readInt(SqlValue(text)), RowMappingException) << text.toStdString();

    // Booleans: false for 0, true for any other value.
    EXPECT_EQ(readBool(SqlValue(qint64(0))), false);
    EXPECT_EQ(readBool(SqlValue(0.0)), false);
    EXPECT_EQ(readBool(SqlValue(qint64(1))), true);
    EXPECT_EQ(readBool(SqlValue(qint64(-3))), true);
    // The value is compared with zero as a real; truncating it to an integer first would give
    // false.
    EXPECT_EQ(readBool(SqlValue(0.5)), true);
    EXPECT_EQ(readBool(SqlValue()), std::nullopt);

    // Texts: the stored value as text.
    EXPECT_EQ(readText(SqlValue(qint64(12))), "12");
    EXPECT_EQ(readText(SqlValue(0.1)), "0.1");
    EXPECT_EQ(readText(SqlValue(15.0)), "15.0");

    // Bytes: a text gives its character codes.
    EXPECT_EQ(readBytes(SqlValue(QString::fromUtf8("\xc3\xa9@"))), QByteArray("\xe9@"));

    // Date-times: whole seconds, read back in local time.
    EXPECT_EQ(readDateTime(SqlValue(qint64(1714590309))), QDateTime::fromSecsSinceEpoch(1714590309, Qt::LocalTime));
    // QDateTime equality compares instants, so the line above would also pass for a UTC value. The
    // zone has to be checked separately.
    EXPECT_EQ(readDateTime(SqlValue(qint64(1714590309)))->timeSpec(), Qt::LocalTime);
}

TEST(TableForms, AnUnreadableValueFailsTheMappingNamingTheColumn) {
    // Maps each SQL column name to its position in the value lists below.
    auto index = std::make_shared<QHash<QString, int>>(
        QHash<QString, int>{{"id", 0}, {"name", 1}, {"sort_order", 2}, {"is_active", 3}});
    // A number stored as text in an integer column is still accepted.
    EXPECT_EQ(mapRow<CategoriesTable>(ResultRow(index, {qint64(1), QString("A"), QString("3"), qint64(1)})).sortOrder, 3);
    try {
        mapRow<CategoriesTable>(ResultRow(index, {qint64(1), QString("A"), QString("tres"), qint64(1)}));
        // Reached only when mapRow returns without throwing.
        FAIL() << "a text that is no integer must not read as 0";
    } catch (const RowMappingException& e) {
        // The message names the C++ member and not the column sort_order.
        EXPECT_TRUE(QString(e.what()).contains("sortOrder")) << e.what();
    }
}

TEST(TableForms, RecordDateTimesAreEqualOnlyWhenBothLocalOrBothUtc) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1714590309, Qt::LocalTime);
    const QDateTime utc = local.toUTC();
    const TimeEntry open{"t1", 3, local, std::nullopt};
    EXPECT_EQ(open, (TimeEntry{"t1", 3, QDateTime::fromSecsSinceEpoch(1714590309), std::nullopt}));
    // Both values are the same instant, and QDateTime alone would call them equal; the record
    // comparison also looks at whether each is local or UTC.
    EXPECT_NE(open, (TimeEntry{"t1", 3, utc, std::nullopt}));
    EXPECT_NE((TimeEntry{"t1", 3, local, local}), (TimeEntry{"t1", 3, local, utc}));
    EXPECT_EQ((TimeEntry{"t1", 3, utc, utc}), (TimeEntry{"t1", 3, utc, utc}));
    EXPECT_NE(open, (TimeEntry{"t1", 3, local, local}));
}

TEST(TableForms, ChangeSetsCompareAndHashByTheirColumnMaps) {
    // The time ends in 100 milliseconds, so adding 800 stays within the same second, while adding
    // one second does not.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1714590309100);
    auto op = [](const QDateTime& createdAt) {
        return OutboxOpsCompanion::insert({.opId = QString("op1"), .type = QString("order.open"),
                                           .aggregateId = QString("o1"), .payload = QString("{}"), .createdAt = createdAt});
    };
    // The same second in the file: the same change set.
    EXPECT_EQ(op(at), op(at.addMSecs(800)));
    EXPECT_EQ(qHash(op(at)), qHash(op(at.addMSecs(800))));
    EXPECT_NE(op(at), op(at.addSecs(1)));
    auto failed = op(at);
    // Sets the member to a present null, which puts the column into the map.
    failed.lastError = std::optional<QString>();
    EXPECT_NE(failed, op(at));  // present null is not absent

    // `rowid` never reaches the column map.
    auto marked = RelaySentCompanion::insert({.opId = QString("op1")});
    auto withRowid = marked;
    withRowid.rowid = 9;
    EXPECT_EQ(marked, withRowid);
    EXPECT_EQ(qHash(marked), qHash(withRowid));
}

TEST(TableForms, DateTimesPrintInLocalTimeOrWithZForUtc) {
    const QDateTime local(QDate(2024, 5, 1), QTime(13, 5, 9, 750));
    auto text = [](const QDateTime& at) { return TimeEntry{"t", 1, at, std::nullopt}.toString(); };
    EXPECT_TRUE(text(local).contains("clockInAt: 2024-05-01 13:05:09.750,"));
    // 13:05 becomes 19:05, so this expectation holds where local time is six hours behind UTC on
    // that date.
    EXPECT_TRUE(text(local.toUTC()).contains("clockInAt: 2024-05-01 19:05:09.750Z,"));
    // A time with a fixed offset is converted to local time; in its own offset it would read
    // 21:05.
    EXPECT_TRUE(text(local.toOffsetFromUtc(2 * 3600)).contains("clockInAt: 2024-05-01 13:05:09.750,"))
        << text(local.toOffsetFromUtc(2 * 3600)).toStdString();
}
