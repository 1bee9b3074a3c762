/*
 * Checks the path from a stored brand setting to the look of the application. AppBrand reads a
 * colour from text, brandColorProvider turns the setting's JSON into an optional colour,
 * quenviraTheme builds the colours and type from it, and ThemeController applies the result to
 * qApp as style sheet and palette. Expected colours come from fixed tables here or from the JSON
 * fixture of reference schemes. The provider and controller tests replace the settings stream with
 * one whose sink they keep, so they push settings by hand and can check the outcome straight
 * after.
 */
#include "core/di/container.h"
#include "ui/theme/app_brand.h"
#include "ui/theme/brand_color_provider.h"
#include "ui/theme/quenvira_theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStyle>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;

namespace {

// Takes the last six digits, so a leading # makes no difference, and sets alpha to FF.
QColor hex(const QString& h) { return QColor::fromRgba(QString("FF" + h.right(6)).toUInt(nullptr, 16)); }

// The reference scheme of a seed from the fixture the npm package produced.
QJsonObject referenceRoles(const QString& seed, bool dark) {
    // A missing file or a seed that is not in the fixture gives an empty object, so callers check
    // for that before they compare roles.
    QFile f(QStringLiteral(QUENVIRA_TEST_DATA_DIR "/theme/material_schemes.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const auto& item : QJsonDocument::fromJson(f.readAll()).object().value("schemes").toArray()) {
        const QJsonObject o = item.toObject();
        if (o.value("seed").toString() == seed && o.value("dark").toBool() == dark) return o.value("roles").toObject();
    }
    return {};
}

::testing::AssertionResult closeTo(const QColor& got, const QString& wantHex) {
    // Wants eight digits, alpha first. Colour channels may be off by one for rounding, alpha may
    // not. A role missing from the fixture turns into 0, alpha included, and so cannot match an
    // opaque colour.
    const QColor want = QColor::fromRgba(wantHex.toUInt(nullptr, 16));
    if (std::abs(got.red() - want.red()) <= 1 && std::abs(got.green() - want.green()) <= 1 &&
        std::abs(got.blue() - want.blue()) <= 1 && got.alpha() == want.alpha()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << got.name(QColor::HexArgb).toStdString() << " want " << wantHex.toStdString();
}

// The pointer to member lets one loop check a whole table of roles. The two values are plain RGB;
// QColor::fromRgb makes them opaque before the comparison.
struct FixedRole {
    QColor ColorScheme::*role;
    QRgb light, dark;
};
// Values for a theme without a brand. The first four, primary and primaryContainer with their "on"
// colours, are the ones a brand replaces; the rest must hold with a brand too.
const FixedRole kFixed[] = {
    {&ColorScheme::primary, 0x9F1D35, 0xE8647A},          {&ColorScheme::onPrimary, 0xFFFFFF, 0x17120F},
    {&ColorScheme::primaryContainer, 0xFBE3E7, 0x4A0E1C}, {&ColorScheme::onPrimaryContainer, 0x6E1024, 0xFFD9DF},
    {&ColorScheme::secondary, 0x8A5A0E, 0xE8A33D},        {&ColorScheme::onSecondary, 0xFFFFFF, 0x17120F},
    {&ColorScheme::secondaryContainer, 0xFCEBCF, 0x4D3410}, {&ColorScheme::onSecondaryContainer, 0x5C3B06, 0xFFDDB0},
    {&ColorScheme::tertiary, 0x2F7A55, 0x7CC8A0},         {&ColorScheme::onTertiary, 0xFFFFFF, 0x17120F},
    {&ColorScheme::tertiaryContainer, 0xD8F0E2, 0x123D2A}, {&ColorScheme::onTertiaryContainer, 0x0E3A26, 0xB9EBCF},
    {&ColorScheme::surface, 0xFBF7F2, 0x17120F},          {&ColorScheme::onSurface, 0x2A211D, 0xF2EAE3},
    {&ColorScheme::onSurfaceVariant, 0x6B5D55, 0xCDBFB5},
    {&ColorScheme::surfaceContainerLowest, 0xFFFFFF, 0x110D0B},
    {&ColorScheme::surfaceContainerLow, 0xFFFFFF, 0x231C18}, {&ColorScheme::surfaceContainer, 0xF3ECE3, 0x2A221D},
    {&ColorScheme::surfaceContainerHigh, 0xEDE4D9, 0x332924},
    {&ColorScheme::surfaceContainerHighest, 0xE6DCCF, 0x3D312B},
    {&ColorScheme::outline, 0xB5A397, 0x8F7F75},          {&ColorScheme::outlineVariant, 0xE3D6CA, 0x4A3D36},
};

// Roles the theme keeps as the algorithm generates them (name in the fixture, member).
const std::pair<const char*, QColor ColorScheme::*> kGenerated[] = {
    {"error", &ColorScheme::error},
    {"onError", &ColorScheme::onError},
    {"errorContainer", &ColorScheme::errorContainer},
    {"onErrorContainer", &ColorScheme::onErrorContainer},
    {"surfaceDim", &ColorScheme::surfaceDim},
    {"surfaceBright", &ColorScheme::surfaceBright},
    {"shadow", &ColorScheme::shadow},
    {"scrim", &ColorScheme::scrim},
    {"inverseSurface", &ColorScheme::inverseSurface},
    {"inverseOnSurface", &ColorScheme::onInverseSurface},
    {"inversePrimary", &ColorScheme::inversePrimary},
    {"surfaceTint", &ColorScheme::surfaceTint},
};

// Includes the extremes: white, black, greys without a hue and very bright yellows. A colour added
// here needs its schemes in the fixture as well, or the test stops at the check for an empty light
// scheme.
const char* kBrands[] = {"FFFFFF", "000000", "1A237E", "9F1D35", "808080", "333333", "CCCCCC",
                         "FFEB3B", "FFFF00", "00C853", "00FF00", "E91E63"};

}  // namespace

TEST(Theme, FixedRolesHoldWithAndWithoutABrand) {
    for (bool dark : {false, true}) {
        for (std::optional<QColor> brand : {std::optional<QColor>(), std::optional<QColor>(hex("00C853"))}) {
            const auto t = quenviraTheme(dark ? Brightness::Dark : Brightness::Light, brand);
            for (const auto& f : kFixed) {
                const bool brandRole = f.role == &ColorScheme::primary || f.role == &ColorScheme::onPrimary ||
                                       f.role == &ColorScheme::primaryContainer ||
                                       f.role == &ColorScheme::onPrimaryContainer;
                // With a brand these four depend on its colour and have a test of their own,
                // BrandReplacesFourPrimaryRoles.
                if (brand && brandRole) continue;
                EXPECT_EQ(t.colors.*f.role, QColor::fromRgb(dark ? f.dark : f.light))
                    << (dark ? "dark " : "light ") << (t.colors.*f.role).name().toStdString();
            }
        }
    }
}

TEST(Theme, GeneratedRolesComeFromTheSeedScheme) {
    for (bool dark : {false, true}) {
        // The reference stays that of seed 9F1D35 even in the round with brand 1A237E. If a brand
        // leaked into the generated roles, that round would fail.
        const QJsonObject ref = referenceRoles("9F1D35", dark);
        ASSERT_FALSE(ref.isEmpty());
        // A brand changes none of these.
        for (std::optional<QColor> brand : {std::optional<QColor>(), std::optional<QColor>(hex("1A237E"))}) {
            const auto t = quenviraTheme(dark ? Brightness::Dark : Brightness::Light, brand);
            for (const auto& [name, member] : kGenerated) {
                EXPECT_TRUE(closeTo(t.colors.*member, ref.value(name).toString())) << name << (dark ? " dark" : " light");
            }
        }
    }
}

TEST(Theme, BrandReplacesFourPrimaryRoles) {
    for (const char* brandHex : kBrands) {
        const QColor brand = hex(brandHex);
        const QJsonObject light = referenceRoles(brandHex, false);
        const QJsonObject dark = referenceRoles(brandHex, true);
        ASSERT_FALSE(light.isEmpty()) << brandHex;
        const auto l = quenviraTheme(Brightness::Light, brand);
        // The light theme takes the brand colour itself as primary, exactly, and not the tone the
        // algorithm would give. Its text colour follows a rule of its own, tested in
        // TextOnABrandPrimaryFollowsItsLuminance.
        EXPECT_EQ(l.colors.primary, brand) << brandHex;
        EXPECT_TRUE(closeTo(l.colors.primaryContainer, light.value("primaryContainer").toString())) << brandHex;
        EXPECT_TRUE(closeTo(l.colors.onPrimaryContainer, light.value("onPrimaryContainer").toString())) << brandHex;
        // In the dark theme all four roles, primary included, are the generated ones: a dark brand
        // such as 1A237E would hardly show on a dark surface.
        const auto d = quenviraTheme(Brightness::Dark, brand);
        for (const auto& [name, member] : {std::pair{"primary", &ColorScheme::primary},
                                           std::pair{"onPrimary", &ColorScheme::onPrimary},
                                           std::pair{"primaryContainer", &ColorScheme::primaryContainer},
                                           std::pair{"onPrimaryContainer", &ColorScheme::onPrimaryContainer}}) {
            EXPECT_TRUE(closeTo(d.colors.*member, dark.value(name).toString())) << brandHex << " dark " << name;
        }
        EXPECT_TRUE(l.brandHeader.has_value());
    }
    // Without a brand the theme carries no header of its own, and QuenviraColors::header gives the
    // standard one.
    EXPECT_FALSE(quenviraTheme(Brightness::Light, std::nullopt).brandHeader.has_value());
}

TEST(Theme, TextOnABrandPrimaryFollowsItsLuminance) {
    // Only the light theme chooses between black and white by luminance; the dark one takes
    // onPrimary from the generated scheme.
    struct Case {
        const char* brand;
        QColor onPrimary;
    };
    // Grey B2 has a luminance just under 0.45, B3 just over.
    const Case cases[] = {{"FFFFFF", Qt::black}, {"1A237E", Qt::white}, {"B2B2B2", Qt::white},
                          {"B3B3B3", Qt::black}, {"FFEB3B", Qt::black}, {"000000", Qt::white}};
    for (const auto& c : cases) {
        EXPECT_EQ(quenviraTheme(Brightness::Light, hex(c.brand)).colors.onPrimary, c.onPrimary) << c.brand;
    }
    // Shows that the two greys really stand on either side of the limit. With the sRGB formula, B2
    // is 178 / 255 = 0.698, which gives about 0.445, and B3 gives about 0.451. A change to the
    // limit or the formula shows up here first.
    EXPECT_LT(QuenviraTheme::relativeLuminance(hex("B2B2B2")), 0.45);
    EXPECT_GT(QuenviraTheme::relativeLuminance(hex("B3B3B3")), 0.45);
    EXPECT_DOUBLE_EQ(QuenviraTheme::relativeLuminance(Qt::white), 1.0);
}

TEST(Theme, TypographyChanges) {
    const auto t = quenviraTheme(Brightness::Light, std::nullopt);
    EXPECT_EQ(t.text.headlineLarge.weight, 800);
    EXPECT_DOUBLE_EQ(t.text.headlineLarge.letterSpacing, -0.8);
    EXPECT_DOUBLE_EQ(t.text.headlineMedium.letterSpacing, -0.5);
    EXPECT_DOUBLE_EQ(t.text.headlineSmall.letterSpacing, -0.3);
    EXPECT_EQ(t.text.titleLarge.weight, 700);
    EXPECT_EQ(t.text.titleMedium.weight, 600);
    EXPECT_EQ(t.text.labelLarge.weight, 700);
    EXPECT_EQ(t.text.bodyMedium.color, t.colors.onSurface);
    EXPECT_EQ(t.appBar.title.weight, 800);
    EXPECT_EQ(t.buttons.filledText.size, 15);
    // The text style has to survive the conversion to QFont too: weight 800 is Qt's ExtraBold, and
    // -0.8 px is held as -51/64, about -0.797.
    const QFont f = t.text.headlineLarge.font();
    EXPECT_EQ(f.weight(), QFont::ExtraBold);
    EXPECT_NEAR(f.letterSpacing(), -0.8, 1.0 / 64);  // Qt keeps 1/64 px
    const auto d = quenviraTheme(Brightness::Dark, std::nullopt);
    // The message bar is inverted: in the dark theme it has the colours of onSurface and surface
    // as background and text, and in the light theme it takes a dark background, the dark theme's
    // surfaceContainerLow.
    EXPECT_EQ(d.messageBar.background, hex("F2EAE3"));
    EXPECT_EQ(d.messageBar.text, hex("17120F"));
    EXPECT_EQ(t.messageBar.background, hex("231C18"));
}

TEST(BrandHeader, StopsFollowTheColour) {
    // 0A0A0A has a lightness of 10 / 255 = 0.039. The first stop is darker than the colour by
    // 0.14, which would go below zero, so it is held at 0.08. The middle stop is the colour
    // itself, unchanged.
    const auto dark = BrandHeader::from(hex("0A0A0A")).gradient.stops();
    ASSERT_EQ(dark.size(), 3);
    EXPECT_NEAR(dark[0].second.lightnessF(), 0.08, 0.004);  // the lower clamp
    EXPECT_DOUBLE_EQ(dark[1].first, 0.55);
    EXPECT_EQ(dark[1].second, hex("0A0A0A"));

    // A colour far from the clamps shows the plain offsets: lightness 0.45 becomes 0.31 at the
    // first stop and 0.51 at the last. Only the last stop turns the hue, by 12 degrees, and 355 is
    // chosen so that this passes 360.
    const QColor reddish = QColor::fromHslF(355.0f / 360.0f, 0.7f, 0.45f);
    const auto stops = BrandHeader::from(reddish).gradient.stops();
    EXPECT_NEAR(stops[2].second.hslHueF() * 360.0, 7.0, 1.0);  // 355 + 12 wraps to 7
    EXPECT_NEAR(stops[2].second.lightnessF(), 0.51, 0.01);
    EXPECT_NEAR(stops[0].second.lightnessF(), 0.31, 0.01);
    EXPECT_NEAR(stops[0].second.hslHueF() * 360.0, 355.0, 1.0);

    const auto standard = BrandHeader::standard().gradient.stops();
    EXPECT_EQ(standard[0].second, hex("6E1024"));
    EXPECT_EQ(standard[1].second, hex("9F1D35"));
    EXPECT_EQ(standard[2].second, hex("C2452D"));
    // In ObjectMode the gradient's coordinates are fractions of the painted shape's bounding box,
    // so the same gradient fits a header of any size.
    EXPECT_EQ(BrandHeader::standard().gradient.coordinateMode(), QGradient::ObjectMode);
}

TEST(AppBrand, ParseColor) {
    // Text on the left, the expected name or nothing on the right. Surrounding blanks, letter case
    // and a missing # are accepted; anything but exactly six hex digits is refused, so eight
    // digits with an alpha are too.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {"#9f1d35", "#9f1d35"}, {"9F1D35", "#9f1d35"}, {"  #9F1D35 \t", "#9f1d35"}, {"#12345", std::nullopt},
        {"#12345678", std::nullopt}, {"rgb(1,2,3)", std::nullopt}, {"##9F1D35", std::nullopt},
        {"#9F1D3G", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        const auto got = AppBrand::parseColor(text);
        if (!want) {
            EXPECT_FALSE(got.has_value()) << text.value_or("<none>").toStdString();
        } else {
            // Has to be an ASSERT, since the lines after it dereference the result.
            ASSERT_TRUE(got.has_value()) << text->toStdString();
            EXPECT_EQ(got->name(), *want);
            EXPECT_EQ(got->alpha(), 255);
        }
    }
    EXPECT_FALSE(AppBrand::color().has_value());  // no build-time colour in this build
}

TEST(BrandColorProvider, FollowsTheSettingAndKeepsTheLastColourOnBadText) {
    // Filled when the provider subscribes. Keeping the sink lets the test play the part of the
    // settings store.
    std::vector<Sink<std::optional<QString>>> sinks;
    Container c({brandSettingStreamProvider.overrideWithValue(std::make_shared<Stream<std::optional<QString>>>(
        [&](Sink<std::optional<QString>> s) {
            sinks.push_back(s);
            return Subscription();
        }))});
    auto sub = c.listen(brandColorProvider, [](const AsyncValue<std::optional<QColor>>&) {});
    // Listening opened exactly one subscription; all settings below go through its sink.
    ASSERT_EQ(sinks.size(), 1u);
    const auto value = [&] { return c.read(brandColorProvider); };
    // Until the stream has sent something the provider is loading, which is not the same as having
    // no brand.
    EXPECT_TRUE(value().isLoading());

    // No stored row is a valid answer: there is a value, and that value is an empty optional.
    sinks[0].data(std::nullopt);
    ASSERT_TRUE(value().hasValue());
    EXPECT_FALSE(value().valueOpt()->has_value());

    sinks[0].data(QString(R"({"color":"#1A237E","receipt_message":"Gracias"})"));
    // The first * unwraps the provider's value, the second the optional colour within it. Other
    // keys in the JSON do not disturb the colour.
    EXPECT_EQ(**value().valueOpt(), hex("1A237E"));

    // Three ways to be malformed: not JSON at all, JSON that is not an object, and a colour that
    // is not a string. Each reports an error while the value from before stays readable, so a
    // damaged setting does not drop the brand.
    for (const char* bad : {"no es json", "[1,2]", R"({"color":5})"}) {
        sinks[0].data(QString(bad));
        EXPECT_TRUE(value().hasError()) << bad;
        EXPECT_EQ(**value().valueOpt(), hex("1A237E")) << bad;  // the last colour stays
    }

    // Well-formed settings without a usable colour are different: a missing key or a text
    // parseColor refuses means no brand, with no error, and the previous colour goes.
    for (const char* none : {R"({"receipt_message":"x"})", R"({"color":"azul"})"}) {
        sinks[0].data(QString(none));
        EXPECT_FALSE(value().hasError());
        EXPECT_FALSE(value().valueOpt()->has_value()) << none;
    }
}

TEST(ThemeController, ANewBrandSettingRethemesTheApplication) {
    std::vector<Sink<std::optional<QString>>> sinks;
    Container c({brandSettingStreamProvider.overrideWithValue(std::make_shared<Stream<std::optional<QString>>>(
        [&](Sink<std::optional<QString>> s) {
            sinks.push_back(s);
            // Sends the first value during the subscription itself, so follow() starts from a
            // known state without a brand and the seed colour can be checked right away.
            s.data(std::nullopt);
            return Subscription();
        }))});
    ThemeController controller;
    int changes = 0;
    // Registered before follow(), so the count of 1 after the first brand also shows that starting
    // without a brand reported no change.
    ThemeController::onChange(&controller, [&] { ++changes; });
    controller.follow(c);
    EXPECT_EQ(ThemeController::current().colors.primary, hex("9F1D35"));
    const QString seedSheet = qApp->styleSheet();

    sinks[0].data(QString(R"({"color":"#00C853"})"));
    EXPECT_EQ(ThemeController::current().colors.primary, hex("00C853"));
    EXPECT_EQ(changes, 1);
    EXPECT_NE(qApp->styleSheet(), seedSheet);
    // The style sheet writes colours in lower case, unlike the setting. Sheet, palette and header
    // are checked separately because widgets may take their colours from any of the three.
    EXPECT_TRUE(qApp->styleSheet().contains("#00c853"));
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight), hex("00C853"));
    EXPECT_EQ(QuenviraColors::header(nullptr).stops()[1].second, hex("00C853"));

    // Kept to compare the pointer after the switch to dark: the style object must be the same one,
    // not an equal one.
    const QStyle* style = qApp->style();
    controller.setBrightness(Brightness::Dark);
    EXPECT_EQ(qApp->style(), style);  // a new theme keeps the application's style object
    EXPECT_TRUE(qApp->style()->inherits("QStyleSheetStyle"));
    // Surface is a fixed role, so it has the dark table's value although a brand is still set.
    EXPECT_EQ(ThemeController::current().colors.surface, hex("17120F"));
    EXPECT_EQ(qApp->palette().color(QPalette::Window), hex("17120F"));

    sinks[0].data(std::nullopt);  // no brand: the seed theme and the standard header
    EXPECT_EQ(QuenviraColors::header(nullptr).stops()[1].second, hex("9F1D35"));
    // The style sheet and palette belong to qApp, which outlives this test, so the light theme is
    // put back after the brand has been removed.
    controller.setBrightness(Brightness::Light);
}

TEST(ThemeStyle, StyleSheetIsAPureFunctionOfTheTheme) {
    const auto a = quenviraTheme(Brightness::Light, std::nullopt);
    // Two themes built separately must give identical text, so nothing that differs between runs
    // or objects, such as an address or a counter, may get into the sheet.
    EXPECT_EQ(ThemeStyle::styleSheet(a), ThemeStyle::styleSheet(quenviraTheme(Brightness::Light, std::nullopt)));
    // Matches the exact text, property order and spacing included, so a change in how the sheet is
    // written has to be made here too.
    EXPECT_TRUE(ThemeStyle::styleSheet(a).contains("QPushButton[variant=\"filled\"] { color: #ffffff; background: #9f1d35;"));
    EXPECT_NE(ThemeStyle::styleSheet(a), ThemeStyle::styleSheet(quenviraTheme(Brightness::Dark, std::nullopt)));
    // A translucent colour is written with alpha as 0 to 255, which Qt style sheets accept, not as
    // the fraction used in web CSS. Opaque colours take the short # form seen in the button rule
    // above.
    EXPECT_EQ(ThemeStyle::css(QColor(1, 2, 3, 4)), "rgba(1, 2, 3, 4)");
}
