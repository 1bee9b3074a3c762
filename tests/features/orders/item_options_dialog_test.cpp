/*
 * Exercises the dialog in which a product's modifiers, quantity and kitchen note are chosen. Some
 * tests construct it directly; others open it over a window through showItemOptions, find it as
 * the topmost panel, close it and await the task, which holds a value only after the add button. A
 * toggle changes the selection, the selection decides whether adding is enabled, and the unit
 * price times the quantity gives the amount on the button. The theme is shared state, so tests
 * that switch it set it back to light.
 */
#include "features/orders/item_options_dialog.h"

#include "orders_fixture.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/text_area.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

db::Product product(qint64 priceCents = 10000) {
    db::Product p{};
    p.id = 3;
    p.categoryId = 2;
    p.name = QStringLiteral("Hamburguesa clásica");
    p.priceCents = priceCents;
    p.taxRatePercent = 15;
    p.isActive = true;
    return p;
}

// Options are pairs of id and price in cents, and their sort order follows the list. The bounds
// are stored unchecked, so a test can build a group whose minimum exceeds its maximum.
ModifierGroupOptions group(qint64 id, qint64 min, qint64 max, QList<std::pair<qint64, qint64>> options) {
    ModifierGroupOptions g{};
    g.group.id = id;
    g.group.name = QStringLiteral("Grupo %1").arg(id);
    g.group.minSelect = min;
    g.group.maxSelect = max;
    int sort = 0;
    for (auto [optionId, price] : options) {
        db::Modifier m{};
        m.id = optionId;
        m.groupId = id;
        m.name = QStringLiteral("Opción %1").arg(optionId);
        m.priceCents = price;
        m.sortOrder = sort++;
        m.isActive = true;
        g.options << m;
    }
    return g;
}

// Key by key, accents included (QTest's key clicks take ASCII only).
void typeInto(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0, so the character travels only in the event's text. sendEvent delivers
        // at once, without waiting for the event loop.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QColor textColor(ui::Text* t) { return t->palette().color(QPalette::Active, QPalette::WindowText); }

}  // namespace

TEST(ItemOptionsDialog, RuleTexts) {
    // A minimum of 0 outranks equal bounds, so {0, 0} reads "Opcional, hasta 0" and not "Elige 0".
    // An optional choice of at most 1 leaves the limit out. Reversed bounds are printed as they
    // stand.
    const struct {
        qint64 min, max;
        const char* text;
    } cases[] = {{1, 1, "Elige 1"},  {2, 2, "Elige 2"}, {1, 3, "Elige de 1 a 3"},
                 {0, 1, "Opcional"}, {0, 3, "Opcional, hasta 3"}, {0, 0, "Opcional, hasta 0"},
                 {3, 1, "Elige de 3 a 1"}};
    for (const auto& c : cases) EXPECT_EQ(ItemOptionsDialog::ruleText(c.min, c.max), QString(c.text));
}

TEST(ItemOptionsDialog, RadioGroupReplacesAndUnchooses) {
    ItemOptionsDialog d({group(1, 1, 1, {{11, 0}, {12, 0}})}, product());
    EXPECT_FALSE(d.addButton()->isEnabled());
    QTest::mouseClick(d.chip(11), Qt::LeftButton);
    EXPECT_TRUE(d.chip(11)->isSelected());
    EXPECT_TRUE(d.addButton()->isEnabled());
    // With a maximum of 1 a second choice replaces the first, while in the group of up to 3 in the
    // next test a choice beyond the limit is ignored.
    QTest::mouseClick(d.chip(12), Qt::LeftButton);
    EXPECT_FALSE(d.chip(11)->isSelected());
    EXPECT_TRUE(d.chip(12)->isSelected());
    EXPECT_EQ(d.result().modifierIds, (QList<qint64>{12}));
    // Tapping the chosen chip clears it, and since the minimum is 1 the dialog is incomplete
    // again.
    QTest::mouseClick(d.chip(12), Qt::LeftButton);
    EXPECT_FALSE(d.chip(12)->isSelected());
    EXPECT_FALSE(d.addButton()->isEnabled());
}

TEST(ItemOptionsDialog, LimitsOrderPricesAndCompleteness) {
    // Optional up to 3 (priced), exactly 2, and a group of maximum 0.
    ItemOptionsDialog d({group(2, 0, 3, {{21, 2000}, {22, 2500}, {23, 0}, {24, 100}}),
                         group(3, 2, 2, {{31, 0}, {32, 0}, {33, 0}})},
                        product(18500));
    EXPECT_EQ(d.ruleLabel(2)->text(), "Opcional, hasta 3");
    EXPECT_EQ(d.ruleLabel(3)->text(), "Elige 2");
    const QColor error = ThemeController::current().colors.error;
    // A required group shows its rule in the error colour from the start, until its minimum is
    // reached; an optional group is satisfied without a choice.
    EXPECT_EQ(textColor(d.ruleLabel(3)), error);
    EXPECT_NE(textColor(d.ruleLabel(2)), error);
    EXPECT_EQ(d.chip(21)->text(), "Opción 21  +L 20.00");
    EXPECT_EQ(d.chip(23)->text(), "Opción 23");

    // 22 goes before 21, so the result below can tell the order of choosing from the order of
    // display.
    d.toggle(2, 22);
    d.toggle(2, 21);
    d.toggle(2, 23);
    d.toggle(2, 24);  // fourth choice: ignored
    EXPECT_FALSE(d.chip(24)->isSelected());
    // That is 23000: option 23 is free, and the ignored 24 would have added 100.
    EXPECT_EQ(d.unitCents(), 18500 + 2500 + 2000);
    d.toggle(3, 32);
    EXPECT_FALSE(d.isComplete());
    EXPECT_EQ(textColor(d.ruleLabel(3)), error);
    d.toggle(3, 31);
    EXPECT_TRUE(d.isComplete());
    EXPECT_NE(textColor(d.ruleLabel(3)), error);
    // Group order first, then the order of choosing.
    EXPECT_EQ(d.result().modifierIds, (QList<qint64>{22, 21, 23, 32, 31}));
    EXPECT_EQ(d.addButton()->text(), "Agregar  L 230.00");
}

TEST(ItemOptionsDialog, GroupsThatCanNeverBeComplete) {
    // Group 5 wants two choices but allows one; group 6 wants three but has two options. Toggling
    // every option therefore leaves both short of the minimum.
    for (auto g : {group(5, 2, 1, {{51, 0}, {52, 0}}), group(6, 3, 5, {{61, 0}, {62, 0}})}) {
        ItemOptionsDialog d({g}, product());
        for (const auto& o : g.options) d.toggle(g.group.id, o.id);
        EXPECT_FALSE(d.addButton()->isEnabled()) << g.group.id;
    }
    // A maximum of 0 turns the toggle away, yet the minimum of 0 is already met, so the product
    // can still be added without modifiers.
    ItemOptionsDialog zero({group(4, 0, 0, {{41, 0}})}, product());
    zero.toggle(4, 41);
    EXPECT_FALSE(zero.chip(41)->isSelected());
    EXPECT_TRUE(zero.result().modifierIds.isEmpty());
    EXPECT_TRUE(zero.addButton()->isEnabled());
}

TEST(ItemOptionsDialog, QuantityBoundsAmountAndBlankNote) {
    ItemOptionsDialog d({}, product(6500));
    EXPECT_TRUE(d.addButton()->isEnabled());  // no groups: complete at once
    EXPECT_FALSE(d.lessButton()->isEnabled());
    QTest::mouseClick(d.moreButton(), Qt::LeftButton);
    QTest::mouseClick(d.moreButton(), Qt::LeftButton);
    EXPECT_EQ(d.quantityText()->text(), "3");
    EXPECT_EQ(d.addButton()->text(), "Agregar  L 195.00");
    // 99 is the upper bound: the button is disabled there and a click changes nothing. The lower
    // bound of 1 behaves the same way below.
    d.setQuantity(99);
    EXPECT_FALSE(d.moreButton()->isEnabled());
    QTest::mouseClick(d.moreButton(), Qt::LeftButton);
    EXPECT_EQ(d.quantity(), 99);
    d.setQuantity(1);
    QTest::mouseClick(d.lessButton(), Qt::LeftButton);
    EXPECT_EQ(d.quantity(), 1);
    d.noteField()->setText("   ");
    // A note of blanks counts as no note. Otherwise only the ends are trimmed, and markup stays as
    // the plain characters typed.
    EXPECT_EQ(d.result().note, std::nullopt);
    d.noteField()->setText("  <b>sin cebolla</b> ");
    EXPECT_EQ(d.result().note, std::optional<QString>("<b>sin cebolla</b>"));
    EXPECT_EQ(d.noteField()->maxLength(), 255);
}

// Choosing "Aguacate" must not move "Sin tomate" from under the finger: every chip of every
// wrapping row keeps its place after each tap.
TEST(ItemOptionsDialog, ChoosingNeverMovesAChip) {
    TestWindow w({1280, 720});
    auto* screen = new QWidget(&w.window);
    screen->show();
    // The maximum equals the number of options, so none of the six taps is turned away for being
    // over the limit.
    auto extras = group(2, 0, 6, {{4, 2000}, {5, 2500}, {6, 0}, {7, 0}, {8, 1500}, {9, 0}});
    const QStringList names{"Queso extra", "Aguacate", "Sin tomate", "Sin cebolla", "Tocino", "Salsa aparte"};
    for (int i = 0; i < names.size(); ++i) extras.options[i].name = names[i];
    auto meat = group(1, 1, 1, {{1, 0}, {2, 0}, {3, 0}});
    auto task = showItemOptions(screen, {meat, extras}, product());
    ItemOptionsDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(&w.window))); }));
    const QList<qint64> ids{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Places once the dialog has settled: after it shows, its content's width decides its height
    // over a few turns of the event loop (no timer involved).
    const auto places = [&] {
        // Three turns in a row without a change of geometry count as settled; the cap of 50 turns
        // keeps a layout that never settles from hanging the test.
        for (int stable = 0, turns = 0; stable < 3 && turns < 50; ++turns) {
            const QRect was = d->geometry();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            stable = d->geometry() == was ? stable + 1 : 0;
        }
        QList<QRect> out;
        // Positions are taken in window coordinates, so a shift of the whole dialog is caught as
        // well as a chip moving inside it.
        for (qint64 id : ids) out << QRect(d->chip(id)->mapTo(&w.window, QPoint()), d->chip(id)->size());
        return out;
    };
    const QList<QRect> before = places();
    // before[3] is chip 4, the first extra, and the last is chip 9. If both sat in one row, the
    // test would not cover a chip being pushed across a line break.
    ASSERT_GT(before.last().y(), before[3].y()) << "the extras must wrap to a second row";
    // The first round selects the extras and the second clears them. The meat group only swaps:
    // chip 3 is left chosen by the first round, and chip 1 replaces it in the second.
    for (int round = 0; round < 2; ++round) {
        for (qint64 id : ids) {
            QTest::mouseClick(d->chip(id), Qt::LeftButton);
            EXPECT_EQ(places(), before) << "after a tap on " << d->chip(id)->text().toStdString();
        }
    }
    d->dismiss();
    EXPECT_FALSE(await(std::move(task)).has_value());
}

// A long allergy note is read whole while it is typed: the field grows line by line instead of
// scrolling the start of the note sideways out of sight; 255 characters are kept, on one line.
TEST(ItemOptionsDialog, ALongKitchenNoteStaysInSightWhileTyped) {
    TestWindow w({1280, 720});
    auto* screen = new QWidget(&w.window);
    screen->show();
    auto task = showItemOptions(screen, {group(1, 1, 1, {{11, 0}, {12, 0}})}, product());
    ItemOptionsDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(&w.window))); }));
    ui::TextArea* note = d->noteField();
    QPlainTextEdit* edit = note->edit();
    const int oneLineHeight = edit->parentWidget()->height();
    EXPECT_EQ(note->shownLines(), 1);

    const QString allergy = QString::fromUtf8(
        "Alergia severa al maní y a los frutos secos: cocinar aparte, plancha limpia, sin salsa de la casa; "
        "sin cebolla, pan sin ajonjolí");
    edit->setFocus();
    typeInto(edit, allergy);
    // Layout requests are posted, not sent, so they are delivered here before heights and line
    // counts are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(note->text(), allergy);
    EXPECT_GE(note->shownLines(), 3);
    EXPECT_EQ(note->shownLines(), note->textLines());       // every line of it in sight
    EXPECT_GT(edit->parentWidget()->height(), oneLineHeight);
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0);      // nothing scrolled away
    EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);

    // Enter does not break the note; pasted breaks become blanks; typing stops at 255 characters.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(note->text(), allergy);
    note->setText(QString());
    edit->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("sin sal\nbien cocido"));
    edit->paste();
    EXPECT_EQ(note->text(), QStringLiteral("sin sal bien cocido"));
    note->setText(QString());
    typeInto(edit, QString(300, u'a'));
    EXPECT_EQ(note->text().size(), 255);
    // The longest note the field keeps is shown whole.
    note->setText(QString::fromUtf8("Sin gluten ni lácteos, ").repeated(12));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(note->text().size(), 255);
    EXPECT_EQ(note->shownLines(), note->textLines());
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(d->result().note, note->text().trimmed());
    d->dismiss();
    EXPECT_FALSE(await(std::move(task)).has_value());
}

TEST(ItemOptionsDialog, ShowGivesTheChoiceOrNothing) {
    TestWindow w;
    auto* screen = new QWidget(&w.window);
    screen->show();
    // Both passes make the same choices; only the closing button differs, so an empty result comes
    // from cancelling and not from an incomplete choice.
    for (bool add : {true, false}) {
        auto task = showItemOptions(screen, {group(1, 1, 1, {{11, 0}, {12, 0}})}, product());
        ItemOptionsDialog* d = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (d = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(&w.window))); }));
        QTest::mouseClick(d->chip(12), Qt::LeftButton);
        QTest::mouseClick(d->moreButton(), Qt::LeftButton);
        d->noteField()->setText(" bien caliente ");
        QTest::mouseClick(add ? d->addButton() : d->action("Cancelar"), Qt::LeftButton);
        const auto result = await(std::move(task));
        if (add) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, (ItemOptions{{12}, 2.0, QString("bien caliente")}));
        } else {
            EXPECT_FALSE(result.has_value());
        }
    }
}

TEST(ItemOptionsDialog, QuantityButtonsKeepTheirTonalBackground) {
    // The list scrolls inside the dialog; its scroll area must not clear the buttons' own colours.
    for (auto brightness : {Brightness::Light, Brightness::Dark}) {
        // Set before the window exists, so the widgets are created under the theme being tested.
        themeController().setBrightness(brightness);
        TestWindow w;
        auto* screen = new QWidget(&w.window);
        screen->show();
        auto task = showItemOptions(screen, {group(1, 1, 1, {{11, 0}, {12, 0}})}, product());
        ItemOptionsDialog* d = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (d = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(&w.window))); }));
        // The less button is disabled at a quantity of 1, so one step up to 2 is what enables it.
        QTest::mouseClick(d->moreButton(), Qt::LeftButton);  // both enabled
        QTest::mouseMove(d->addButton());                      // and not hovered
        ASSERT_TRUE(layoutsDone(&w.window));
        const QColor tonal = ThemeController::current().colors.secondaryContainer;
        for (ui::Button* b : {d->lessButton(), d->moreButton()}) {
            const QImage image = b->grab().toImage();
            int tonalPixels = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) tonalPixels += image.pixelColor(x, y) == tonal ? 1 : 0;
            // Pixels must match the colour exactly. A third of the area is enough, which leaves
            // room for the icon and the edges.
            EXPECT_GT(tonalPixels, image.width() * image.height() / 3) << b->toolTip().toStdString();
        }
        d->dismiss();
        EXPECT_FALSE(await(std::move(task)).has_value());
    }
    themeController().setBrightness(Brightness::Light);
}

TEST(ItemOptionsDialog, Screenshots) {
    for (auto [brightness, name] : {std::pair{Brightness::Light, "item_options_light"},
                                    std::pair{Brightness::Dark, "item_options_dark"}}) {
        themeController().setBrightness(brightness);
        TestWindow w({1280, 720});
        auto* screen = new QWidget(&w.window);
        screen->show();
        auto meat = group(1, 1, 1, {{1, 0}, {2, 0}, {3, 0}});
        meat.group.name = "Término de la carne";
        meat.options[0].name = "Medio";
        meat.options[1].name = "Tres cuartos";
        meat.options[2].name = "Bien cocido";
        auto extras = group(2, 0, 3, {{4, 2000}, {5, 2500}, {6, 0}});
        extras.group.name = "Extras";
        extras.options[0].name = "Queso extra";
        extras.options[1].name = "Aguacate";
        extras.options[2].name = "Sin tomate";
        auto task = showItemOptions(screen, {meat, extras}, product(18500));
        ItemOptionsDialog* d = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (d = qobject_cast<ItemOptionsDialog*>(ui::OverlayPanel::topmost(&w.window))); }));
        // Brings the dialog to a complete state for the picture: one meat option, two of the three
        // allowed extras, and a long note.
        d->toggle(1, 2);
        d->toggle(2, 5);
        d->toggle(2, 6);
        d->noteField()->setText(QString::fromUtf8(
            "Alergia al maní: cocinar aparte y con plancha limpia, sin salsa de la casa, pan sin ajonjolí"));
        EXPECT_TRUE(saveShot(w.window, name));
        d->dismiss();
        EXPECT_FALSE(await(std::move(task)).has_value());
    }
    themeController().setBrightness(Brightness::Light);
}
