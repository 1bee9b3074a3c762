/*
 * Builds one page out of many widgets of the kit, renders it in a light and a dark theme and saves
 * each picture as a PNG under the build directory. The test makes the folder and calls render once
 * for each brightness; render sets the theme, builds a new page inside a window, waits for the
 * layouts, grabs the window and checks one background pixel against the theme. The theme is shared
 * by the whole process, so it has to be set before the page is built and put back afterwards.
 */
#include "support/wait.h"
#include "ui/kit/badge.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/divider.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/kit/pill.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/stepper.h"
#include "ui/kit/switch.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/tile_grid_layout.h"
#include "ui/theme/theme_controller.h"

#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

namespace {

// The description is the only item with a stretch factor, so it takes the spare height: the title
// stays at the top and the phase label, when there is one, sits at the bottom. With std::nullopt
// no label is added, so no empty line is left behind.
QWidget* moduleCard(const QString& title, const QString& description, std::optional<int> phase, Card::Tone tone) {
    auto* card = new Card;
    card->setTone(tone);
    card->setTappable(true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    column->addWidget(new Text(title, TextRole::TitleLarge));
    auto* body = new Text(description, TextRole::BodyMedium);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(body, 1);
    if (phase) column->addWidget(new Text(QString("Fase %1").arg(*phase), TextRole::LabelSmall));
    return card;
}

// A page with most of the kit on it, as the screens will compose it.
Page* samplePage() {
    // The page is created without a parent; render hands it to the navigator straight away.
    auto* page = new Page("María López · Mesero");
    auto* pending = new Chip("3 sin sincronizar", Chip::Kind::Action);
    pending->setIconName("cloud_off");
    page->addActionWidget(pending);
    page->addIconAction("logout", "Salir", [] {});

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The bottom margin leaves room for the floating button set at the end, so the last row can be
    // scrolled clear of it.
    column->setContentsMargins(0, 0, 0, Page::floatingButtonClearance);
    column->setSpacing(12);

    // Sync bar strip.
    auto* strip = new QWidget;
    // A plain child QWidget does not paint its palette's window colour by itself; without this the
    // strip would show the page behind it.
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    // The colour is read once, while the page is being built, and copied into the palette. Nothing
    // here updates it later, so the brightness must already be set when samplePage runs.
    sp.setColor(QPalette::Window, ThemeController::current().colors.surfaceContainerHighest);
    strip->setPalette(sp);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(16, 6, 16, 6);
    auto* syncIcon = new IconView("cloud_done_outlined", 18);
    syncIcon->setColorRole(ColorRole::OnSurfaceVariant);
    auto* syncText = new Text("Centro · T01  ·  Sincronizado 10:42 AM  ·  48 platillos, 12 mesas", TextRole::BodyMedium);
    syncText->setColorRole(ColorRole::OnSurfaceVariant);
    stripRow->addWidget(syncIcon);
    stripRow->addSpacing(8);
    stripRow->addWidget(syncText, 1);
    column->addWidget(strip);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(12);
    column->addLayout(inner);

    auto* chipsHost = new QWidget;
    auto* chips = new FlowLayout(chipsHost, 8, 8);
    const QStringList categories{"Todo", "Entradas", "Platos fuertes", "Bebidas", "Postres"};
    for (int i = 0; i < categories.size(); ++i) {
        auto* c = new Chip(categories[i], Chip::Kind::Choice);
        c->setSelected(i == 0);
        chips->addWidget(c);
    }
    auto* filter = new Chip("Sin gluten", Chip::Kind::Filter);
    filter->setSelected(true);
    chips->addWidget(filter);
    inner->addWidget(chipsHost);

    auto* gridHost = new QWidget;
    auto* grid = new TileGridLayout(320, 1.5, 12, gridHost);
    grid->addWidget(moduleCard("Mapa de mesas", "Abre y atiende los pedidos de cada mesa.", std::nullopt, Card::Tone::Neutral));
    grid->addWidget(moduleCard("Caja", "Cobros, facturas y cierre de caja.", std::nullopt, Card::Tone::Primary));
    grid->addWidget(moduleCard("Entrada y salida", "Marca tu entrada y tu salida.", 7, Card::Tone::Secondary));
    grid->addWidget(moduleCard("Mesa 4", "Pide la cuenta", std::nullopt, Card::Tone::Tertiary));
    grid->addWidget(moduleCard("Mesa 5", "Ocupada", std::nullopt, Card::Tone::Error));
    grid->addWidget(moduleCard("Terraza 1", "Fuera de servicio", std::nullopt, Card::Tone::Dimmed));
    inner->addWidget(gridHost);

    auto* header = new Card;
    header->setCustomFill(QBrush(QuenviraColors::header(header)), Qt::white);
    header->setMinimumHeight(72);
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(20, 16, 20, 16);
    hl->addWidget(new Text("Reservación · 19:30 · 4 personas", TextRole::TitleMedium));
    inner->addWidget(header);

    auto* pills = new QHBoxLayout;
    auto* price = new Pill("L 185.00");
    auto* qty = new Pill("× 2");
    qty->setColors(ColorRole::Primary, ColorRole::OnPrimary);
    auto* soldOut = new Pill("AGOTADO");
    soldOut->setColors(ColorRole::ErrorContainer, ColorRole::OnErrorContainer);
    pills->addWidget(price);
    pills->addWidget(qty);
    pills->addWidget(soldOut);
    pills->addWidget(new Badge("12"));
    pills->addStretch();
    auto* sw = new Switch;
    sw->setChecked(true);
    pills->addWidget(sw);
    pills->addWidget(new Switch);
    inner->addLayout(pills);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new Button("check", "Entrar", Button::Variant::Filled));
    buttons->addWidget(new Button("Partes iguales", Button::Variant::Tonal));
    buttons->addWidget(new Button("restaurant", "Soy cliente", Button::Variant::Outlined));
    buttons->addWidget(new Button("Modo demostración", Button::Variant::Text));
    auto* disabled = new Button("Cobrar L 370.00", Button::Variant::Filled);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addStretch();
    inner->addLayout(buttons);

    auto* fields = new QHBoxLayout;
    auto* search = new TextField;
    search->setLeadingIcon("search");
    search->setHint("Buscar platillo");
    search->setClearButton(true, "Borrar búsqueda");
    // The clear button shows only while there is text, so the field needs some for the button to
    // be in the picture.
    search->setText("taco");
    auto* reference = new TextField("Número de pedido en Rappi");
    reference->setHelper("El que muestra su app o su ticket. Opcional.");
    reference->setMaxLength(60, true);
    auto* tip = new TextField("Propina");
    tip->setPrefix("L ");
    tip->setError(QString("Monto no válido"));
    fields->addWidget(search, 1);
    fields->addWidget(reference, 1);
    fields->addWidget(tip, 1);
    inner->addLayout(fields);

    auto* row = new QHBoxLayout;
    row->addWidget(new SegmentedButton({"Toda la cuenta", "Por comensal"}));
    // Range 2 to 12, starting at 4: away from both ends, so both buttons are drawn enabled.
    auto* stepper = new Stepper(2, 12, 4);
    row->addWidget(stepper);
    row->addStretch();
    inner->addLayout(row);

    inner->addWidget(new Divider);
    auto* tile = new ListTile("Mesero", "Ana Castillo");
    tile->setLeadingIcon("badge");
    tile->setTrailingIcon("chevron_right");
    tile->setTappable(true);
    inner->addWidget(tile);

    page->setScrollBody(content);
    page->setFloatingButton("shopping_bag", "Para llevar", [] {});
    return page;
}

// Runs in a fixed order: theme first, then the window and its page, then the grab. The ASSERT
// checks return from this function only, not from the test that called it, so a failure in one
// picture does not by itself stop the next call.
void render(Brightness brightness, const QString& file) {
    ThemeController::current();
    // One controller serves both calls. It is static and never deleted, so it outlives each window
    // built here.
    static ThemeController* controller = new ThemeController;
    controller->setBrightness(brightness);
    QWidget window;
    window.resize(1100, 960);
    auto* nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    nav->setRoot(new QWidget);
    // The bar is a child of the window, not of the page, and is created after the navigator, which
    // puts it above the navigator in the stacking order.
    auto* bar = new MessageBar(&window);
    auto pushed = nav->push(samplePage());
    bar->showMessage({"Pedido pasado a Mesa 3", std::nullopt, "Deshacer", {}, true});
    window.show();
    // Showing a window only starts the layout work. A grab taken before it settles could catch
    // widgets at their initial sizes.
    ASSERT_TRUE(test::layoutsDone(&window));
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // QImage picks the format from the file's suffix and does not create folders, so the directory
    // must exist by now.
    ASSERT_TRUE(image.save(file)) << file.toStdString();
    // The page background is the theme's surface.
    EXPECT_EQ(QColor(image.pixel(1082, 500)).name(),
              ThemeController::current().colors.surface.name());
    // Later tests in the same process read the same current theme, so light is put back.
    controller->setBrightness(Brightness::Light);
}

}  // namespace

TEST(Screenshot, SamplePageInLightAndDark) {
    // The macro must expand to a string literal, because it is joined to the folder name at
    // compile time.
    const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
    // Creates missing parent folders too, and succeeds when the folder is already there from an
    // earlier run.
    QDir().mkpath(dir);
    render(Brightness::Light, dir + "/kit_light.png");
    render(Brightness::Dark, dir + "/kit_dark.png");
    EXPECT_TRUE(QFile::exists(dir + "/kit_light.png"));
    EXPECT_TRUE(QFile::exists(dir + "/kit_dark.png"));
}
