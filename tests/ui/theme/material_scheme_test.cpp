/*
 * Compares the colour roles computed from a seed with a JSON fixture of reference schemes, light
 * and dark, and checks that colours survive the way to HCT and back.
 */
#include "ui/theme/color/dynamic_scheme.h"
#include "ui/theme/color/hct.h"
#include "ui/theme/color/material_dynamic_colors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv::material;

namespace {
Argb parseHex(const QString& hex) { return static_cast<Argb>(hex.toUInt(nullptr, 16)); }

// Each channel may differ by one unit from the reference (floating-point order of operations).
bool closeEnough(Argb a, Argb b) {
    // Shift 24 is the alpha channel, held to the same tolerance. The int casts let a difference go
    // below zero before abs() takes its size.
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 1) return false;
    }
    return true;
}

// An unreadable file gives an empty array, which the size check in the test turns into a failure.
QJsonArray referenceSchemes() {
    QFile f(QStringLiteral(QUENVIRA_TEST_DATA_DIR "/theme/material_schemes.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("schemes").toArray();
}
}  // namespace

TEST(MaterialScheme, FidelityRolesMatchTheReferenceImplementation) {
    const QJsonArray schemes = referenceSchemes();
    ASSERT_GE(schemes.size(), 20);
    int compared = 0;
    for (const auto& item : schemes) {
        const QJsonObject o = item.toObject();
        const QString seed = o.value("seed").toString();
        const bool dark = o.value("dark").toBool();
        // Seeds are stored without alpha, so FF is put in front to make them opaque.
        const auto roles = MaterialDynamicColors::allRoles(DynamicScheme::fidelity(parseHex("FF" + seed), dark));
        const QJsonObject expected = o.value("roles").toObject();
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            ASSERT_TRUE(roles.count(it.key())) << it.key().toStdString();
            const Argb want = parseHex(it.value().toString());
            const Argb got = roles.at(it.key());
            EXPECT_TRUE(closeEnough(got, want)) << seed.toStdString() << (dark ? " dark " : " light ")
                                                << it.key().toStdString() << ": got " << std::hex << got
                                                << " want " << want;
            ++compared;
        }
    }
    // Guards against a fixture whose schemes have few or no roles: the loops would then pass
    // having compared almost nothing.
    EXPECT_GT(compared, 1000);
}

// The round trip must be exact. Grey, black and white are included because their chroma is close
// to zero, where hue carries next to no information.
TEST(MaterialScheme, HctRoundTripsSrgbColours) {
    for (Argb argb : {0xff9f1d35u, 0xff1a237eu, 0xffffeb3bu, 0xff00c853u, 0xff808080u, 0xff000000u, 0xffffffffu}) {
        const Hct hct = Hct::fromArgb(argb);
        EXPECT_EQ(Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb(), argb) << std::hex << argb;
    }
}
