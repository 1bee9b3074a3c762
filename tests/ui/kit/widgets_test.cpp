/*
 * Drives the kit's widgets as a user would, with clicks, held presses, typing and timed taps, and
 * checks the signals, texts, sizes and colours that result. Most tests build their widgets on the
 * stack or under a local host, show them where visibility, focus or layout matters, and let
 * pending events run before reading a result. The long press interval and the current theme are
 * shared by the process, so tests that change them put them back at the end. The TapGuard tests
 * pass explicit tap times, which lets them probe the guard's limit to the millisecond.
 */
#include "support/tap.h"
#include "support/wait.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/pill.h"
#include "ui/kit/state_view.h"
#include "ui/kit/stepper.h"
#include "ui/kit/tap_guard.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/theme/brand_header.h"
#include "ui/theme/theme_controller.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

TEST(Card, TellsALongPressFromATap) {
    // A short interval keeps the test quick. The setting is static and so applies to all cards,
    // which is why the last line sets it again.
    Card::setLongPressInterval(40);
    Card card;
    card.resize(150, 110);
    card.setTappable(true);
    card.show();
    QSignalSpy taps(&card, &Card::clicked);
    QSignalSpy longs(&card, &Card::longPressed);

    // Press and release follow each other with no wait between them, so the long press has no time
    // to fall due.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(longs.count(), 0);

    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    // The button is still held here. Waiting lets the event loop run, and without that the card's
    // timer could not fire.
    ASSERT_TRUE(test::waitUntil([&] { return longs.count() == 1; }, 2000));
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1);  // no tap after a long press

    // Released outside the card: neither.
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    // Falls due after the long press would have: timers fire in that order.
    bool pressTimeIsUp = false;
    QTimer::singleShot(2 * Card::longPressInterval(), &card, [&] { pressTimeIsUp = true; });
    // The card is 150 by 110, so (400, 400) lies well outside it. The release must drop the tap
    // and also stop the pending long press.
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_EQ(taps.count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return pressTimeIsUp; }));
    // Still the one from the first held press: 80 ms have passed, twice the interval, and no
    // second one came.
    EXPECT_EQ(longs.count(), 1);

    // A card that is not tappable reacts to nothing.
    card.setTappable(false);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 1);
    // Puts the shared interval back to 500 ms for the tests that run after this one.
    Card::setLongPressInterval(500);
}

TEST(KeyedChildren, KeepsWidgetsByKeyAndFollowsTheOrder) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->addWidget(new Text("Encabezado"));
    // The 1 is the index in the column where the rows begin; the heading keeps index 0, and the
    // rows are expected at 1, 2 and 3.
    KeyedChildren<int, QLineEdit> rows(column, 1);
    int made = 0;
    const auto make = [&](int) {
        ++made;
        return new QLineEdit;
    };
    const auto fill = [](QLineEdit* e, int v) { e->setPlaceholderText(QString::number(v)); };
    rows.update(std::vector<int>{1, 2, 3}, [](int v) { return v; }, make, fill);
    host.show();
    host.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus checks below depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QLineEdit* two = rows.find(2);
    two->setFocus();
    ASSERT_TRUE(two->hasFocus());
    two->setText("escribiendo");
    // A QPointer turns null when its widget is destroyed, which makes the deletion of row 1
    // visible later.
    QPointer<QLineEdit> one = rows.find(1);

    // Covers each kind of change at once: key 1 goes, 2 and 3 change places, and 4 is new. Only 4
    // needs a widget, so the count of made widgets goes from 3 to 4.
    rows.update(std::vector<int>{3, 2, 4}, [](int v) { return v; }, make, fill);
    EXPECT_EQ(rows.find(2), two);
    EXPECT_EQ(two->text(), "escribiendo");
    // Typed text and focus survive only if the same widget stays in place as a visible child;
    // rebuilding or hiding it during the move would lose the focus.
    EXPECT_TRUE(two->hasFocus());
    EXPECT_EQ(made, 4);
    EXPECT_EQ(column->indexOf(rows.find(3)), 1);
    EXPECT_EQ(column->indexOf(two), 2);
    EXPECT_EQ(column->indexOf(rows.find(4)), 3);
    EXPECT_EQ(rows.find(1), nullptr);
    // A widget released with deleteLater lives until its deferred delete event is delivered. No
    // event loop runs at this point, so the event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(one.isNull());
    EXPECT_EQ(rows.size(), 3);
}

TEST(KeyedChildren, RefusesARepeatedKeyAndLeavesTheRowsAsTheyWere) {
    // A repeated key would leave one item without a widget: the update is refused whole.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    KeyedChildren<int, QLineEdit> rows(column);
    int made = 0;
    const auto make = [&](int) {
        ++made;
        return new QLineEdit;
    };
    const auto fill = [](QLineEdit* e, int v) { e->setPlaceholderText(QString::number(v)); };
    rows.update(std::vector<int>{1, 2}, [](int v) { return v; }, make, fill);
    QLineEdit* one = rows.find(1);
    QLineEdit* two = rows.find(2);

    // The new key 3 stands before the repeated 2. If widgets were made while the list was being
    // walked, one for 3 would exist before the repeat came to light; the count staying at 2 shows
    // that the keys are checked first.
    const std::vector<int> repeated{3, 2, 1, 2};
    EXPECT_THROW(rows.update(repeated, [](int v) { return v; }, make, fill), std::logic_error);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.find(1), one);
    EXPECT_EQ(rows.find(2), two);
    EXPECT_EQ(column->indexOf(one), 0);
    EXPECT_EQ(column->indexOf(two), 1);
    // The column holds exactly the two old rows, with no item left over from the refused update.
    EXPECT_EQ(column->count(), 2);
}

TEST(MaterialIcons, NamesTheScreensUseHaveGlyphs) {
    ASSERT_TRUE(MaterialIcons::available());
    // The raw font answers for this one font file only. An ordinary QFont may borrow a missing
    // character from another family and so hide a gap.
    const QRawFont raw = QRawFont::fromFont(MaterialIcons::font(24));
    for (const char* name : {"cloud_off", "logout", "refresh", "sync", "lan", "error_outline", "cloud_done",
                             "restaurant", "backspace", "check", "person", "badge", "chevron_right", "swap_horiz",
                             "event_seat", "shopping_bag", "rocket_launch", "room_service", "chair", "print_disabled",
                             "search", "close", "add", "remove", "arrow_back", "more_vert", "receipt_long",
                             "delete", "edit", "notifications", "schedule", "place", "phone", "local_shipping"}) {
        const auto cp = MaterialIcons::codepoint(name);
        // The lookup returns an empty optional for an unknown name, so this has to stop the test
        // before the value is read.
        ASSERT_TRUE(cp.has_value()) << name;
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(*cp))) << name;
    }
    // Style variants fall back to the base icon.
    EXPECT_EQ(MaterialIcons::codepoint("lan_outlined"), MaterialIcons::codepoint("lan"));
    EXPECT_EQ(MaterialIcons::codepoint("cloud_done_outlined"), MaterialIcons::codepoint("cloud_done"));
    EXPECT_FALSE(MaterialIcons::codepoint("no_such_icon").has_value());
    EXPECT_TRUE(MaterialIcons::glyph("no_such_icon").isEmpty());
    const QImage img = MaterialIcons::pixmap("check", Qt::black, 24).toImage();
    // Counts the pixels that are more than half opaque. Only the alpha is looked at, since an
    // empty pixmap and a black glyph may have the same colour values.
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) dark += qAlpha(img.pixel(x, y)) > 128;
    EXPECT_GT(dark, 20);  // something was drawn
}

// Follows one field through a whole use: typing past the limit, submitting, clearing, and then an
// error that takes the helper's place and gives it back.
TEST(TextField, CounterClearButtonAndEnter) {
    TextField field("Número de pedido");
    field.setHelper("El que muestra su app o su ticket. Opcional.");
    field.setMaxLength(5, true);
    field.setClearButton(true, "Borrar búsqueda");
    // isVisible is true only when the parents are shown as well, so the clear button checks mean
    // nothing before this call.
    field.show();
    QSignalSpy submitted(&field, &TextField::submitted);
    EXPECT_FALSE(field.clearButton()->isVisible());
    QTest::keyClicks(field.lineEdit(), "1234567");
    // Seven digits are typed and the limit is 5: the extra ones are dropped, not reported as an
    // error, and the counter reads 5/5.
    EXPECT_EQ(field.text(), "12345");
    EXPECT_EQ(field.counterLabel()->text(), "5/5");
    EXPECT_TRUE(field.clearButton()->isVisible());
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    // The signal carries the text as it was kept, without the two dropped digits.
    EXPECT_EQ(submitted[0][0].toString(), "12345");
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(field.clearButton()->isVisible());
    field.setError(QString("Requerido"));
    EXPECT_EQ(field.helperLabel()->text(), "Requerido");
    field.setError(std::nullopt);
    // The error used the same label, so the helper text must be stored apart from what the label
    // shows in order to come back.
    EXPECT_EQ(field.helperLabel()->text(), "El que muestra su app o su ticket. Opcional.");
}

TEST(Text, IsAlwaysPlainText) {
    Text t("<b>Mesa</b> & <i>1</i>");
    // With Qt's automatic format this string would count as rich text, and its tags would be
    // interpreted instead of shown. A name holding markup must appear letter by letter.
    EXPECT_EQ(t.textFormat(), Qt::PlainText);
    t.show();
    EXPECT_EQ(t.text(), "<b>Mesa</b> & <i>1</i>");
}

TEST(Chip, ChoiceStaysChosenAndFilterToggles) {
    Chip choice("Todo", Chip::Kind::Choice);
    Chip filter("Sin gluten", Chip::Kind::Filter);
    Chip action("3 sin imprimir", Chip::Kind::Action);
    QSignalSpy actionClicks(&action, &QAbstractButton::clicked);
    for (auto* c : {&choice, &filter, &action}) c->show();
    QTest::mouseClick(&choice, Qt::LeftButton);
    // A second tap on a chosen chip must not take the choice away; the filter below does the
    // opposite and goes back to unselected.
    QTest::mouseClick(&choice, Qt::LeftButton);
    EXPECT_TRUE(choice.isSelected());
    const int plainWidth = filter.sizeHint().width();
    QTest::mouseClick(&filter, Qt::LeftButton);
    EXPECT_TRUE(filter.isSelected());
    EXPECT_EQ(filter.sizeHint().width(), plainWidth);  // the check mark's room is kept unchosen too
    QTest::mouseClick(&filter, Qt::LeftButton);
    EXPECT_FALSE(filter.isSelected());
    QTest::mouseClick(&action, Qt::LeftButton);
    // An action chip only reports the click and holds no selected state.
    EXPECT_FALSE(action.isSelected());
    EXPECT_EQ(actionClicks.count(), 1);
}

// A choice never moves the chips of its row: the next tap lands where the finger aims.
TEST(Chip, ChoosingKeepsEveryChipOfAWrappingRowInPlace) {
    struct Case {
        const char* name;
        Chip::Kind kind;
        QString icon;
    };
    const QStringList labels{"Aguacate  +L 25.00", "Sin tomate", "Extra queso  +L 15.00", "Sin cebolla",
                             "Papas  +L 30.00", "Bien cocido", "Tocino  +L 20.00", "Todo"};
    for (const Case& c : {Case{"filter", Chip::Kind::Filter, {}}, Case{"choice", Chip::Kind::Choice, {}},
                          Case{"filter with icon", Chip::Kind::Filter, "local_offer"},
                          Case{"choice with icon", Chip::Kind::Choice, "schedule"}}) {
        {
            // Each case gets its own row, so no chip starts out chosen by an earlier case.
            QWidget row;
            auto* flow = new FlowLayout(&row, 8, 8);
            QList<Chip*> chips;
            for (const QString& label : labels) {
                auto* chip = new Chip(label, c.kind);
                if (!c.icon.isEmpty()) chip->setIconName(c.icon);
                flow->addWidget(chip);
                chips << chip;
            }
            row.resize(420, 200);
            row.show();
            const auto geometries = [&] {
                // A chip whose size hint changes asks its layout to run again through a posted
                // event. Delivering that event first is what makes a shift visible; otherwise the
                // old positions would be read and the comparison would pass regardless.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QList<QRect> out;
                for (Chip* chip : chips) out << chip->geometry();
                return out;
            };
            const QList<QRect> before = geometries();
            ASSERT_GT(before.last().y(), before.first().y()) << c.name << ": the row must wrap to test anything";
            // Every chip chosen in turn, then each taken off again.
            for (int round = 0; round < 2; ++round) {
                // The filter chips go back to unselected in the second round. A choice chip stays
                // selected when tapped again, so for those cases the round only repeats the tap.
                for (Chip* chip : chips) {
                    QTest::mouseClick(chip, Qt::LeftButton);
                    EXPECT_EQ(geometries(), before) << c.name << ", after a tap on " << chip->text().toStdString();
                }
            }
        }
    }
}

// The second tap of a double tap never acts on what the first tap put under the finger.
TEST(TapGuard, ASecondTapOnWhatTookThePressedPlaceIsRefusedForAMoment) {
    // What happens between the two taps: another button takes the place, the same button gets a
    // new text, nothing changes, or the first press was somewhere else altogether.
    enum class Then { Replaced, Retitled, Unchanged, PressedElsewhere };
    struct Case {
        const char* name;
        Then then;
        // Added to the time of the first tap rather than slept here, so a case can sit exactly on
        // the limit: guardMs - 1 is refused and guardMs is accepted.
        int secondAfterMs;
        bool asDoubleClick;
        bool secondCounts;
    };
    const Case cases[] = {
        {"another button in the place", Then::Replaced, 120, false, false},
        {"another button, as the platform's double click", Then::Replaced, 120, true, false},
        {"another button, just inside the moment", Then::Replaced, TapGuard::guardMs - 1, false, false},
        {"another button, once the moment has passed", Then::Replaced, TapGuard::guardMs, false, true},
        {"the same button with another text", Then::Retitled, 120, false, false},
        {"the same button unchanged (a quick \"Más\" twice)", Then::Unchanged, 120, false, true},
        {"a button that came with data, the press was elsewhere", Then::PressedElsewhere, 120, false, true},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(400, 200);
        auto* first = new Button("Empezar", Button::Variant::Outlined, &window);
        first->setGeometry(20, 20, 160, 40);
        auto* second = new Button("Todo listo", Button::Variant::Filled, &window);
        // Both buttons cover the spot (100, 40): the first reaches from 20 to 179 across, this one
        // from 20 to 339. It stays hidden until the first tap has been made.
        second->setGeometry(20, 20, 320, 40);
        second->hide();
        auto* elsewhere = new Button("Otro", Button::Variant::Text, &window);
        elsewhere->setGeometry(20, 120, 160, 40);
        window.show();
        QSignalSpy firstClicks(first, &QAbstractButton::clicked);
        QSignalSpy secondClicks(second, &QAbstractButton::clicked);
        const QPoint spot(100, 40);
        const quint64 t0 = test::freshTapTime();
        if (c.then == Then::PressedElsewhere) {
            // The first tap lands on the third button, so the place where the second button now
            // appears was not the one pressed, and the next tap must count.
            ASSERT_TRUE(test::tapAt(&window, QPoint(100, 140), t0));
            first->hide();
            second->show();
        } else {
            ASSERT_TRUE(test::tapAt(&window, spot, t0));
            ASSERT_EQ(firstClicks.count(), 1) << c.name;
            if (c.then == Then::Replaced) {
                first->hide();
                second->show();
            } else if (c.then == Then::Retitled) {
                // The same widget in the same place, but its new text means the second tap would
                // act on something the user has not read yet.
                first->setText("Marcar salida");
            }
        }
        ASSERT_TRUE(test::tapAt(&window, spot, t0 + c.secondAfterMs, c.asDoubleClick));
        // Taps are counted on the button that is under the spot by now. Where that is still the
        // first button, its count includes the opening tap, which is taken off.
        const int secondTaps = c.then == Then::Replaced || c.then == Then::PressedElsewhere
                                   ? static_cast<int>(secondClicks.count())
                                   : static_cast<int>(firstClicks.count()) - 1;
        EXPECT_EQ(secondTaps, c.secondCounts ? 1 : 0) << c.name;
        if (!c.secondCounts) {
            // Refused, not swallowed for good: a tap after the moment acts.
            ASSERT_TRUE(test::tapAt(&window, spot, t0 + TapGuard::guardMs + 200));
            // PressedElsewhere does not get here, because its second tap counts. The result must
            // be exactly 1: the refused tap is neither kept and replayed nor does it block the
            // later one.
            const int later = c.then == Then::Replaced ? static_cast<int>(secondClicks.count())
                                                       : static_cast<int>(firstClicks.count()) - 1;
            EXPECT_EQ(later, 1) << c.name;
        }
    }
}

// A list row that appears where a button was just pressed (the demonstration's roles under
// "Modo demostración") is guarded like a button.
TEST(TapGuard, GuardsListRowsToo) {
    QWidget window;
    window.resize(400, 200);
    auto* button = new Button("Modo demostración", Button::Variant::Text, &window);
    button->setGeometry(20, 20, 300, 56);
    auto* row = new ListTile("Mesero", "Daniela Reyes", &window);
    row->setTappable(true);
    // The row spans 10 to 81 down and the button 20 to 75, so the point (150, 40) is inside both.
    row->setGeometry(20, 10, 300, 72);
    row->hide();
    window.show();
    QSignalSpy rowTaps(row, &ListTile::clicked);
    const quint64 t0 = test::freshTapTime();
    ASSERT_TRUE(test::tapAt(&window, QPoint(150, 40), t0));
    button->hide();
    row->show();
    ASSERT_TRUE(test::tapAt(&window, QPoint(150, 40), t0 + 150));
    EXPECT_EQ(rowTaps.count(), 0);
    // The time is again measured from the first tap. The refused tap at 150 ms must not prevent
    // this one from acting.
    ASSERT_TRUE(test::tapAt(&window, QPoint(150, 40), t0 + 900));
    EXPECT_EQ(rowTaps.count(), 1);
}

TEST(Pill, WithAnIconItWrapsToTwoLinesThenEndsInAnEllipsis) {
    struct Case {
        QString text;
        int width;
        int lines;
        bool cut;
    };
    // Too long for two lines at 140 pixels, so it exercises the cut; the pill must not grow a
    // third line.
    const QString longText = QStringLiteral("Cerrado · hoy de 07:00 a 14:00 y de 17:00 a 22:00, cocina hasta las 21:30");
    const std::vector<Case> cases = {
        {QStringLiteral("Agotado"), 400, 1, false},
        {QStringLiteral("Abierto · 07:00 a 21:00"), 160, 2, false},
        {longText, 140, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.width));
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        auto* pill = new Pill(c.text, ColorRole::SecondaryContainer, ColorRole::OnSecondaryContainer, QStringLiteral("schedule"));
        row->addWidget(pill);
        // The stretch takes the spare width, so the pill is not spread over the whole row.
        row->addStretch();
        host.resize(c.width, 200);
        host.show();
        ASSERT_TRUE(test::layoutsDone(&host));
        // Asks for the lines at the width the layout really gave, which may be less than the
        // host's.
        const QStringList lines = pill->linesAt(pill->width());
        EXPECT_EQ(lines.size(), c.lines) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
        EXPECT_LE(pill->width(), c.width);
        // The wrapped height must reach the actual widget, not just the hint, or the second line
        // would be clipped.
        EXPECT_GE(pill->height(), pill->heightForWidth(pill->width()));
        // Text that is not cut must come back whole when its lines are joined with spaces, so
        // breaks fall between words and nothing is lost.
        if (!c.cut) EXPECT_EQ(lines.join(QLatin1Char(' ')), c.text);
    }
    // Without an icon it stays the one-line label of the staff screens.
    Pill plain(QStringLiteral("AGOTADO"));
    EXPECT_FALSE(plain.hasHeightForWidth());
    // Equal hints keep a layout from squeezing the label below its full text.
    EXPECT_EQ(plain.minimumSizeHint(), plain.sizeHint());
}

TEST(Stepper, StaysWithinItsRange) {
    // The arguments are the lowest value, the highest and the starting one; starting at the
    // lowest, the minus button is disabled from the outset.
    Stepper s(2, 12, 2);
    s.setTooltips("Un comensal menos", "Un comensal más");
    s.show();
    EXPECT_FALSE(s.minusButton()->isEnabled());
    EXPECT_EQ(s.minusButton()->toolTip(), "Un comensal menos");
    // Ten clicks lead from 2 to 12. The other five fall on a disabled button and must change
    // nothing.
    for (int i = 0; i < 15; ++i) QTest::mouseClick(s.plusButton(), Qt::LeftButton);
    EXPECT_EQ(s.value(), 12);
    EXPECT_FALSE(s.plusButton()->isEnabled());
    QTest::mouseClick(s.minusButton(), Qt::LeftButton);
    EXPECT_EQ(s.value(), 11);
    s.setRange(2, 4);
    // Narrowing the range pulls the value in: 11 lies above the new top and becomes 4.
    EXPECT_EQ(s.value(), 4);
}

TEST(Theming, OpenWidgetsFollowANewTheme) {
    // Declared before the card, so it is destroyed after it and outlives the widgets under test.
    ThemeController controller;
    Card card;
    card.setTone(Card::Tone::Primary);
    auto* column = new QVBoxLayout(&card);
    auto* inner = new QWidget;  // texts deeper inside still take the card's colour
    auto* innerColumn = new QVBoxLayout(inner);
    auto* title = new Text("Caja", TextRole::TitleLarge);
    innerColumn->addWidget(title);
    column->addWidget(inner);
    auto* own = new Text("Falta por cubrir", TextRole::BodyMedium);
    own->setColorRole(ColorRole::Error);
    column->addWidget(own);
    card.show();
    const auto color = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    EXPECT_EQ(color(title), ThemeController::current().colors.onPrimaryContainer);

    controller.setBrand(QColor(0x1A, 0x23, 0x7E));
    // The expected colour is worked out from the brand itself, not read from the current theme, so
    // the check also fails if the brand never reached the theme.
    EXPECT_EQ(color(title), quenviraTheme(Brightness::Light, QColor(0x1A, 0x23, 0x7E)).colors.onPrimaryContainer);
    controller.setBrightness(Brightness::Dark);
    EXPECT_EQ(color(title), ThemeController::current().colors.onPrimaryContainer);
    // A text with a colour role of its own follows the new theme in that role and does not take
    // the card's colour.
    EXPECT_EQ(color(own), QColor(ThemeController::current().colors.error));
    controller.setBrightness(Brightness::Light);
    controller.setBrand(std::nullopt);
}

TEST(StateView, ShowsLoadingErrorEmptyOrContent) {
    StateView view;
    auto* list = new QWidget;
    view.setContent(list);
    std::vector<int> shown;
    // The view leaves the choice between empty and content to this callback: an empty list is
    // still valid data, and only the caller knows what to say about it.
    const auto onData = std::function<void(const std::vector<int>&)>([&](const std::vector<int>& rows) {
        if (rows.empty()) {
            view.showEmpty("Todavía no hay mesas en este dispositivo.", "Se descargan al sincronizar con el servidor.");
        } else {
            shown = rows;
            view.showContent();
        }
    });
    view.show(AsyncValue<std::vector<int>>::loading(), "No se pudieron leer las mesas: ", onData);
    EXPECT_EQ(view.state(), StateView::State::Loading);
    view.show(AsyncValue<std::vector<int>>::error(std::make_exception_ptr(std::runtime_error("disco lleno"))),
              "No se pudieron leer las mesas: ", onData);
    EXPECT_EQ(view.state(), StateView::State::Message);
    // The message is the caller's prefix followed by a general sentence. The exception's own text,
    // "disco lleno", does not reach the user.
    EXPECT_EQ(view.messageText(), "No se pudieron leer las mesas: los datos guardados en este equipo no se pudieron leer.");
    view.show(AsyncValue<std::vector<int>>::data({}), "x", onData);
    EXPECT_EQ(view.messageText(), "Todavía no hay mesas en este dispositivo.");
    EXPECT_EQ(view.detailText(), "Se descargan al sincronizar con el servidor.");
    // Reloading keeps showing the data it had.
    const auto loaded = AsyncValue<std::vector<int>>::data({1, 2});
    // A reload that still carries earlier rows goes to onData like fresh data, so the list stays
    // up instead of giving way to the loading state.
    view.show(AsyncValue<std::vector<int>>::reloading(loaded), "x", onData);
    EXPECT_EQ(view.state(), StateView::State::Content);
    EXPECT_EQ(view.currentWidget(), list);
    EXPECT_EQ(shown, (std::vector<int>{1, 2}));
}

// A dialog's "Cancelar" (outlined) beside its filled action: one height, the touch height.
TEST(Button, OutlinedAndFilledStandOneHeight) {
    ThemeController controller;  // puts the application style sheet in force
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* outlined = new Button("Cancelar", Button::Variant::Outlined);
    auto* filled = new Button("Cerrar caja", Button::Variant::Filled);
    // Top alignment lets each button keep its own height. Without it the layout might even the two
    // out and hide a difference.
    row->addWidget(outlined, 0, Qt::AlignTop);
    row->addWidget(filled, 0, Qt::AlignTop);
    window.show();
    ASSERT_TRUE(qv::test::waitUntil([&] { return outlined->isVisible() && filled->isVisible(); }));
    EXPECT_EQ(outlined->sizeHint().height(), filled->sizeHint().height());
    EXPECT_EQ(outlined->height(), filled->height());
    EXPECT_EQ(filled->height(), ThemeController::current().buttons.minSize);
}

TEST(Button, LabelsKeepTheThemeFontUnderTheStyleSheet) {
    ThemeController controller;  // puts the application style sheet in force
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* filled = new Button("Entrar", Button::Variant::Filled);
    auto* tonal = new Button("Partes iguales", Button::Variant::Filled);
    // The button starts as Filled and changes before it is shown, so the font must follow the
    // current variant and not the one given to the constructor.
    tonal->setVariant(Button::Variant::Tonal);  // changed before the first show
    column->addWidget(filled);
    column->addWidget(tonal);
    window.show();
    QCoreApplication::processEvents();
    struct Want {
        int pixelSize, weight;
    };
    const auto check = [&](const char* when, Button* b, Want want) {
        EXPECT_EQ(b->font().pixelSize(), want.pixelSize) << when << " " << b->text().toStdString();
        EXPECT_EQ(b->font().weight(), want.weight) << when << " " << b->text().toStdString();
    };
    // Filled labels are 15 pixels and the tonal and outlined ones 14, all at weight 700, so only
    // the size tells a wrong variant's font.
    const Want filledFont{15, 700}, otherFont{14, 700};
    check("shown", filled, filledFont);
    check("shown", tonal, otherFont);

    // The two trade roles while on screen, which catches a font that is set only at the first
    // show.
    tonal->setVariant(Button::Variant::Filled);
    filled->setVariant(Button::Variant::Outlined);
    check("variant changed", filled, otherFont);
    check("variant changed", tonal, filledFont);

    controller.setBrightness(Brightness::Dark);  // the style sheet is applied again
    // Applying a style sheet again can reset a widget's font, so both sizes are checked once more
    // after the theme change.
    check("re-themed", filled, otherFont);
    check("re-themed", tonal, filledFont);
    controller.setBrightness(Brightness::Light);
}

TEST(Card, AHeaderGradientRunsBetweenTheCardsOwnCorners) {
    Card card;
    card.setCustomFill(QBrush(BrandHeader::standard().gradient), Qt::white);
    // Ten times as wide as high, because on a square card both ways of laying the gradient would
    // look the same.
    card.resize(400, 40);
    const QImage image = card.grab().toImage();
    // Near the right end of a wide card the colour is the last stop's, top and bottom alike:
    // the bands stand across the card's diagonal, not across the unit square's.
    const QColor top = image.pixelColor(375, 5), bottom = image.pixelColor(375, 35);
    // For a gradient from the top left to the bottom right corner, the points at heights 5 and 35
    // lie at about 0.93 and 0.94 of the way along the card's own diagonal. Stretched from a unit
    // square they would lie at 0.53 and 0.91 and differ clearly in red.
    EXPECT_LE(std::abs(top.red() - bottom.red()), 3) << top.name().toStdString() << " " << bottom.name().toStdString();
    EXPECT_GT(top.red(), 180) << top.name().toStdString();  // C2452D is 194, the middle stop 159
    EXPECT_LT(image.pixelColor(25, 20).red(), 125);          // the first stop, 6E1024, is 110
}
