/*
 * Checks brandColorProvider on top of a database instead of a faked stream: writing the brand row
 * brings its colour, removing the row takes it away again.
 */
#include "core/di/container.h"
#include "core/providers/core_providers.h"
#include "support/test_database.h"
#include "ui/theme/brand_color_provider.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace qv;

// The brand colour follows the "brand" row of the real settings store.
TEST(BrandSetting, BrandColourFollowsTheStoredSetting) {
    test::TestDatabase db;
    // The empty deleter leaves ownership with `db`, which is declared before the container and so
    // outlives it.
    std::shared_ptr<db::AppDatabase> shared(db.db.get(), [](db::AppDatabase*) {});
    Container c({databaseProvider.overrideWithValue(shared)});
    auto sub = c.listen(brandColorProvider, [](const AsyncValue<std::optional<QColor>>&) {});
    ASSERT_TRUE(test::waitUntil([&] { return c.read(brandColorProvider).hasValue(); }));
    EXPECT_FALSE(c.read(brandColorProvider).valueOpt()->has_value());

    test::await(c.read(settingsProvider).write(keys::brand, R"({"color":"1A237E"})"));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto value = c.read(brandColorProvider);
        // Two levels: a null pointer means no value has arrived, an empty optional means there is
        // no brand colour.
        const auto* v = value.valueOrNull();
        return v && v->has_value() && **v == QColor("#1A237E");
    }));
    test::await(c.read(settingsProvider).remove(keys::brand));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto value = c.read(brandColorProvider);
        const auto* v = value.valueOrNull();
        return v && !v->has_value();
    }));
}
