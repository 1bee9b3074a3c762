#include "core/data/local/tables/categories_table.h"
#include "core/data/local/tables/sync_state_table.h"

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
    EXPECT_EQ(c, (Category{1, "Bebidas", 2, true}));
    EXPECT_EQ(qHash(c), qHash(Category{1, "Bebidas", 2, true}));
}

TEST(TableForms, InsertFormAndCheck) {
    auto c = CategoriesCompanion::insert({.name = "Platos"});
    EXPECT_TRUE(verify<CategoriesTable>(c, true).isValid());
    CategoriesCompanion update{.isActive = false};
    EXPECT_TRUE(verify<CategoriesTable>(update, false).isValid());
    auto r = verify<CategoriesTable>(update, true);
    ASSERT_EQ(r.refused.size(), 1);
    EXPECT_EQ(r.refused[0].member, "name");
    auto m = CategoriesCompanion{.name = "x", .isActive = true}.toColumns();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].first, "name");
    EXPECT_EQ(m[1].first, "is_active");
    EXPECT_EQ(std::get<qint64>(m[1].second), 1);
    auto s = SyncStateCompanion::insert({.key = "k", .value = "v"});
    EXPECT_EQ(s.toString(), "SyncStateCompanion(key: Value(k), value: Value(v), rowid: Value.absent())");
}
