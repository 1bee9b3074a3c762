/*
 * Checks how a receipt's logo and message are loaded from the settings store. The tests write raw
 * setting values through the fixture, load the brand for a paper width and inspect the result. A
 * stored logo that cannot be decoded is simply left out, while brand JSON of the wrong shape makes
 * the load throw.
 */
#include "core/data/local/settings_keys.h"
#include "core/printing/receipt_brand.h"
#include "core/util/json.h"

#include "support/test_database.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QString logoBase64() {
    QFile f(QStringLiteral(QUENVIRA_TEST_DATA_DIR "/printing/wide10.png"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromLatin1(f.readAll().toBase64());
}

class ReceiptBrandLoad : public ::testing::Test {
protected:
    void set(const char* key, const QString& value) { test::await(db.settings().write(key, value)); }
    ReceiptBrand load(int width) { return test::await(ReceiptBrand::load(settings, width)); }

    // Must stay above settings, whose initializer calls into it: members are built in declaration
    // order.
    test::TestDatabase db;
    db::SettingsStore settings = db.settings();
};

}  // namespace

TEST_F(ReceiptBrandLoad, NothingStoredGivesNeitherLogoNorMessage) {
    const ReceiptBrand b = load(58);
    EXPECT_FALSE(b.logo);
    EXPECT_FALSE(b.message);
    EXPECT_EQ(b.paperWidthMm, 58);
}

TEST_F(ReceiptBrandLoad, TheLogoOfThePaperWidth) {
    set(keys::printLogo58, logoBase64());
    const ReceiptBrand narrow = load(58);
    ASSERT_TRUE(narrow.logo);
    EXPECT_EQ(narrow.logo->width(), 10);
    // Ten pixels take two bytes a row, with the leftmost pixel in the high bit. So 00 40 sets only
    // x = 9 in the first row, and 00 00 leaves the second row blank.
    EXPECT_EQ(narrow.logo->bits(), QByteArray::fromHex("00400000"));
    // A logo stored for 58 mm is not borrowed for 80 mm.
    EXPECT_FALSE(load(80).logo);

    set(keys::printLogo80, "");
    EXPECT_FALSE(load(80).logo);
    set(keys::printLogo80, logoBase64());
    // Paper of 112 mm takes the logo stored for 80 mm.
    EXPECT_TRUE(load(112).logo);
}

TEST_F(ReceiptBrandLoad, MalformedLogosAreLeftOut) {
    set(keys::printLogo80, "%%% not base64 %%%");
    EXPECT_FALSE(load(80).logo);
    set(keys::printLogo80, QString::fromLatin1(QByteArray("GIF89a not a png").toBase64()));
    EXPECT_FALSE(load(80).logo);
}

TEST_F(ReceiptBrandLoad, ReceiptMessageIsTrimmedAndBlankOrNullCountsAsAbsent) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"receipt_message":"  Gracias  "})", QString("Gracias")},
        {R"({"receipt_message":"   "})", std::nullopt},
        {R"({"receipt_message":null})", std::nullopt},
        {R"({"color":"#fff"})", std::nullopt},
    };
    for (const auto& [brand, message] : cases) {
        set(keys::brand, brand);
        EXPECT_EQ(load(80).message, message) << brand;
    }
}

TEST_F(ReceiptBrandLoad, AMalformedBrandFails) {
    for (const char* brand : {"{not json", "[1,2]", R"({"receipt_message":5})"}) {
        set(keys::brand, brand);
        EXPECT_THROW(load(80), JsonTypeError) << brand;
    }
}
