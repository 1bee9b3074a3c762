/*
 * Shows the branch's menu and keeps the way to the cart, the last order, the account and the setup
 * within reach. Three watched providers drive it: the menu picks the visible page of the stack,
 * the cart fills the floating bar, and the last order id shows or hides its button. A loaded menu
 * goes through _buildMenu for the frame and _buildSections for the categories, whose cards are
 * then made in batches across event loop turns. The category bar, cart bar and refresh mark float
 * outside the layouts, so scrolling and resizing must place them by hand.
 */
#include "features/customer/customer_home_screen.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "core/security/secure_store_error.h"
#include "features/customer/category_bar.h"
#include "features/customer/customer_account_screen.h"
#include "features/customer/customer_cart_bar.h"
#include "features/customer/customer_checkout_screen.h"
#include "features/customer/customer_dish_card.h"
#include "features/customer/customer_setup_form.h"
#include "features/customer/order_tracking_screen.h"
#include "features/customer/promotion_banner.h"
#include "features/customer/reservation_screen.h"
#include "features/orders/item_options_dialog.h"
#include "features/orders/money.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/pill.h"
#include "ui/kit/spinner.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/tile_grid_layout.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv::customer {
namespace {

// Cards built before the first frame, and per later turn of the event loop.
constexpr int kFirstCards = 24;
constexpr int kLaterCards = 48;
// Wheel travel past the top of the menu that counts as a pull (two notches).
constexpr int kPullDistance = 240;

// The host comes back without a parent; the caller must put it in a stack or layout, which then
// owns it.
QWidget* centred(QWidget* w) {
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->addStretch();
    layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addStretch();
    return host;
}

// Gives the scroll area ownership of content and leaves the background unpainted, so what lies
// behind the area shows through.
QScrollArea* plainScroll(QWidget* content, Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(horizontal);
    scroll->setVerticalScrollBarPolicy(vertical);
    content->setObjectName(QStringLiteral("qvScrollContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

CustomerHomeScreen::CustomerHomeScreen(Container& container, CustomerConfig config, QWidget* parent)
    : ui::Page(QStringLiteral("Menú"), parent), _container(container), _config(std::move(config)) {
    // The button stays hidden until lastOrderIdProvider delivers an id. The check in the handler
    // covers a press that arrives when there is none, since the id is dereferenced next.
    _trackButton = addIconAction(QStringLiteral("receipt_long"), QStringLiteral("Ver mi pedido"), [this] {
        if (!_lastOrderId) return;
        detach(ui::Navigator::of(this)->push(
            new OrderTrackingScreen(_container, *_lastOrderId, std::nullopt, std::chrono::seconds(8))));
    });
    _trackButton->hide();
    // In table mode _accountButton is not created here, so code that uses it must allow for that.
    if (!_config.tableMode()) {
        _accountButton = addIconAction(QStringLiteral("person"), QStringLiteral("Mi cuenta, pedidos y puntos"), [this] {
            detach(ui::Navigator::of(this)->push(new CustomerAccountScreen(_container, _config)));
        });
    }
    _setupButton = addIconAction(QStringLiteral("storefront"), QStringLiteral("Cambiar de restaurante o de mesa"), [this] {
        detach(ui::Navigator::of(this)->push(new CustomerSetupForm(_container, _config)));
    });

    _stack = new QStackedWidget;
    _loadingPage = centred(new ui::Spinner);
    auto* failed = new QWidget;
    auto* failedColumn = new QVBoxLayout;
    _failedText = new ui::Text(QString(), TextRole::BodyLarge);
    _failedText->setAlignment(Qt::AlignCenter);
    _failedText->setWordWrap(true);
    _retry = new ui::Button(QStringLiteral("Reintentar"), ui::Button::Variant::Outlined);
    failedColumn->addStretch();
    failedColumn->addWidget(_failedText);
    failedColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch();
    failed->setLayout(failedColumn);
    _failedPage = failed;
    auto* emptyText = new ui::Text(QStringLiteral("El menú está vacío por ahora."), TextRole::BodyLarge);
    _emptyPage = centred(emptyText);
    _menuPage = new QWidget;
    // These four pages are created once and live as long as the screen. Later menus refill
    // _menuPage instead of adding pages.
    for (QWidget* w : {_loadingPage, _failedPage, _emptyPage, _menuPage}) _stack->addWidget(w);
    setBody(_stack);
    connect(_retry, &QPushButton::clicked, this, [this] { _container.invalidate(customerMenuProvider); });

    // The mark belongs to the screen and to no layout, so it can lie over the menu during a
    // reload. _placeRefreshMark gives it its position.
    auto* mark = new ui::Card(this);
    mark->setRadius(22);
    auto* markLayout = new QVBoxLayout(mark);
    markLayout->setContentsMargins(8, 8, 8, 8);
    markLayout->addWidget(new ui::Spinner(28));
    mark->setFixedSize(mark->sizeHint());
    mark->hide();
    _refreshMark = mark;

    _cartBar = new CustomerCartBar(this);
    _cartBar->hide();
    connect(_cartBar, &CustomerCartBar::tapped, this, [this] {
        detach(ui::Navigator::of(this)->push(new CustomerCheckoutScreen(_container, _config)));
    });

    // The watches come after the widgets because their callbacks use the stack, the cart bar, the
    // refresh mark and the track button.
    container.watch(customerMenuProvider, this, [this](const AsyncValue<CustomerMenu>& v) { _showMenuState(v); });
    container.watch(cartProvider, this, [this](const QList<CartLine>& lines) { _showCart(lines); });
    container.watch(lastOrderIdProvider, this, [this](const AsyncValue<std::optional<QString>>& id) {
        const auto* value = id.valueOrNull();
        // A provider that is loading or has failed gives no value here, which counts as having no
        // order and hides the button.
        _lastOrderId = value ? *value : std::nullopt;
        _trackButton->setVisible(_lastOrderId.has_value());
    });
}

QString CustomerHomeScreen::failureText() const { return _failedText->text(); }

// Turns each report of the menu provider into one of four pages. The order of the tests matters: a
// first load shows the spinner, a reload returns early, an error replaces the menu, and whatever
// remains has a value that can be dereferenced.
void CustomerHomeScreen::_showMenuState(const AsyncValue<CustomerMenu>& value) {
    if (value.isLoading() && !value.hasValue()) {
        _refreshMark->hide();  // the page's own spinner says it
        _shown = Shown::Loading;
        _stack->setCurrentWidget(_loadingPage);
        return;
    }
    if (value.isLoading()) return;  // reloading: the last menu stays
    // A finished read, good or bad, ends the refresh, so _refresh can start another.
    _refreshing = false;
    _refreshMark->hide();
    if (value.hasError()) {
        QString text = QStringLiteral("No se pudo cargar el menú.");
        // Rethrowing is how the stored exception is told apart by type. A 404 gets its own text
        // about the branch code, the two known types give their own message, and anything else
        // keeps the general text set above.
        try {
            std::rethrow_exception(value.error());
        } catch (const ApiException& e) {
            text = e.statusCode() == 404 ? QStringLiteral("No se encontró esa sucursal. Revisa el código.") : e.message();
        } catch (const SecureStoreError& e) {
            text = e.message();
        } catch (...) {
        }
        // Without a menu, add() returns at once and selectCategory() just records the choice.
        _menu.reset();
        _failedText->setText(text);
        _shown = Shown::Failed;
        _stack->setCurrentWidget(_failedPage);
        setTitle(QStringLiteral("Menú"));
        return;
    }
    _menu = *value.valueOrNull();
    // In table mode the title joins both names, for example "Centro · Mesa 4"; otherwise it is the
    // branch name alone.
    setTitle(_config.tableMode() ? QStringLiteral("%1 · %2").arg(_menu->branchName, _config.tableName.value_or(QString()))
                                 : _menu->branchName);
    if (_menu->categories.isEmpty()) {
        _shown = Shown::Empty;
        _stack->setCurrentWidget(_emptyPage);
        return;
    }
    _buildMenu();
    _shown = Shown::Menu;
    _stack->setCurrentWidget(_menuPage);
}

// Replaces the whole content of _menuPage, so widgets from an earlier menu must not be used
// afterwards. The chosen category survives a reload as long as the new menu still has it. _menu
// must be set before the call.
void CustomerHomeScreen::_buildMenu() {
    const CustomerMenu& menu = *_menu;
    // A selected category the menu no longer has falls back to every category.
    if (_selected && menu.categoryIndex(*_selected) < 0) _selected.reset();
    // These are cleared before the old widgets go, because deleting them may cause move, resize or
    // scroll notices. eventFilter and _placeCategoryBar test for null and then do nothing.
    _categoryBar = nullptr;
    _barSlot = nullptr;
    _scroll = nullptr;
    // A widget takes a single layout, so the old one must go before the new one is made. Deleting
    // a layout leaves its widgets alive, hence the separate deletion. Just the direct children are
    // listed, as each one deletes its own descendants.
    delete _menuPage->layout();
    qDeleteAll(_menuPage->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    _chips.clear();
    auto* pageColumn = new QVBoxLayout(_menuPage);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);

    _scrollContent = new QWidget;
    _column = new QVBoxLayout(_scrollContent);
    _column->setSpacing(16);
    const bool tableMode = _config.tableMode();

    // Header card in the brand gradient.
    auto* header = new ui::Card;
    header->setRadius(22);
    header->setCustomFill(QBrush(QuenviraColors::header(this)), QColor(Qt::white));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(22, 22, 22, 22);
    headerColumn->setSpacing(8);
    auto* title = new ui::Text(tableMode ? QStringLiteral("Estás en %1").arg(_config.tableName.value_or(QString()))
                                         : QStringLiteral("¿Qué se te antoja hoy?"),
                               TextRole::HeadlineSmall);
    title->setWeight(700);
    title->setColor(QColor(Qt::white));
    title->setWordWrap(true);
    headerColumn->addWidget(title);
    auto* line = new ui::Text(tableMode ? QStringLiteral("Lo que pidas llega a cocina y se suma a la cuenta de la mesa.")
                                        : QStringLiteral("Pide para recoger o a domicilio y sigue tu pedido desde aquí."),
                              TextRole::BodyLarge);
    line->setColor(QColor(255, 255, 255, 235));
    line->setWordWrap(true);
    headerColumn->addWidget(line);
    // The row is made when it will hold a button or the opening hours, so an empty one adds no gap
    // to the header.
    if (!tableMode && (menu.acceptsReservations || menu.hoursToday)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        if (menu.acceptsReservations) {
            auto* reserve = new ui::Button(QStringLiteral("event_seat"), QStringLiteral("Reservar mesa"), ui::Button::Variant::Elevated);
            reserve->setObjectName(QStringLiteral("reserveButton"));
            // The handler captures this number by value, so it doesn't read the menu when the
            // button is pressed.
            const int maxParty = static_cast<int>(menu.reservationMaxParty);
            connect(reserve, &QPushButton::clicked, this, [this, maxParty] {
                detach(ui::Navigator::of(this)->push(new ReservationScreen(_container, _config, maxParty)));
            });
            row->addWidget(reserve);
        }
        if (menu.hoursToday) {
            const QString text = menu.openNow ? QStringLiteral("Abierto · %1").arg(*menu.hoursToday)
                                              : QStringLiteral("Cerrado · hoy %1").arg(*menu.hoursToday);
            row->addWidget(new ui::Pill(text, QColor(255, 255, 255, 56), QColor(Qt::white),
                                    menu.openNow ? QStringLiteral("schedule") : QStringLiteral("bedtime")));
        }
        row->addStretch();
        headerColumn->addSpacing(4);
        headerColumn->addLayout(row);
    }
    _header = header;
    _column->addWidget(header);

    _closed = nullptr;
    if (!tableMode && !menu.openNow) {
        auto* notice = new ui::Card;
        notice->setTone(ui::Card::Tone::Tertiary);
        auto* row = new QHBoxLayout(notice);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        row->addWidget(new ui::IconView(QStringLiteral("nightlight"), 24), 0, Qt::AlignTop);
        const QString text = menu.closedMessage
                                 ? QStringLiteral("%1 Puedes armar tu pedido y programarlo para cuando abramos.").arg(*menu.closedMessage)
                                 : QStringLiteral("Ahora estamos cerrados. Puedes armar tu pedido y programarlo para cuando abramos.");
        auto* label = new ui::Text(text, TextRole::BodyMedium);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        _closed = notice;
        _column->addWidget(notice);
    }

    _promotion = nullptr;
    if (menu.promotion) {
        // A minimum of 0 means there is no amount to name, so the text says the promotion applies
        // on ordering. From 1 cent upwards the amount is shown.
        const QString condition = menu.promotion->minSubtotalCents >= 1
                                      ? QStringLiteral("en compras desde %1").arg(money(menu.promotion->minSubtotalCents))
                                      : QStringLiteral("se aplica solo al pedir");
        _promotion = new PromotionBanner(menu.promotion->name, menu.promotion->label, condition);
        _column->addWidget(_promotion);
    }

    // The category chips follow the header and the banner, and pin to the top once the column
    // scrolls past them; the slot keeps their place in the column.
    _categoryBar = new CategoryBar;
    auto addChip = [&](const QString& label, std::optional<qint64> id) {
        auto* chip = new ui::Chip(label, ui::Chip::Kind::Choice);
        chip->setSelected(_selected == id);
        connect(chip, &ui::Chip::clicked, this, [this, id] { selectCategory(id); });
        _chips.append(chip);
        _categoryBar->addChip(chip);
    };
    addChip(QStringLiteral("Todo"), std::nullopt);
    for (const db::Category& c : menu.categories) addChip(c.name, c.id);
    _barSlot = new QWidget;
    _barSlot->setFixedHeight(_categoryBar->height());
    // The slot moves when something above it changes height, for example when text wraps anew, and
    // the floating bar has to follow.
    _barSlot->installEventFilter(this);
    _column->addWidget(_barSlot);

    _sections = new QWidget;
    _column->addWidget(_sections);
    _bottomSpace = new QWidget;
    _column->addWidget(_bottomSpace);
    _column->addStretch();
    _scroll = plainScroll(_scrollContent, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded);
    _scroll->viewport()->installEventFilter(this);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _placeCategoryBar(); });

    pageColumn->addWidget(_scroll, 1);
    // The bar is a child of the page rather than of the scrolled content, which lets it stay at
    // the top while the column moves. It isn't in a layout, and setParent leaves a widget hidden,
    // so it needs the explicit show().
    _categoryBar->setParent(_menuPage);
    _categoryBar->show();
    _buildSections();
    _applyMargins();
    // _bottomSpace is new and has no fixed height yet; running the cart display again with the
    // current lines sets it.
    _showCart(_container.read(cartProvider));
}

// Lays out a title and an empty grid for each category that has products, and queues the products
// in that section. The selection is applied before the first cards are made, then the rest is
// scheduled.
void CustomerHomeScreen::_buildSections() {
    const CustomerMenu& menu = *_menu;
    // The new generation makes a timer queued for the earlier sections return without building.
    // Clearing _cardsScheduled lets this build queue its own timer even while that old one is
    // pending.
    ++_buildGeneration;
    _cardsScheduled = false;
    _sectionList.clear();
    delete _sections->layout();
    qDeleteAll(_sections->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* column = new QVBoxLayout(_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (int ci = 0; ci < menu.categories.size(); ++ci) {
        const db::Category& category = menu.categories[ci];
        // These pointers refer to products inside _menu and hold just as long as that menu is in
        // place, so a new menu needs new sections.
        QList<const db::Product*> products;
        for (const db::Product& p : menu.products) {
            if (p.categoryId == category.id) products.append(&p);
        }
        if (products.isEmpty()) continue;
        auto* title = new ui::Text(category.name, TextRole::TitleLarge);
        title->setWeight(700);
        title->setObjectName(QStringLiteral("sectionTitle"));
        column->addWidget(title);
        auto* gridHost = new QWidget;
        // Tiles at most 300 wide; tall enough for the 160 picture and three lines of text.
        auto* grid = new ui::TileGridLayout(300, 0.86, 16, gridHost);
        grid->setContentsMargins(0, 0, 0, 0);
        column->addWidget(gridHost);
        // ci is the position in the full category list, so skipping an empty category doesn't
        // shift the index that later cards receive.
        _sectionList.append(Section{category.id, ci, title, gridHost, products});
    }
    _applySelection();
    _buildCards(kFirstCards);
    _scheduleCards();
}

// Makes up to count cards, taking each product off its section's waiting list so it can't be built
// twice. Both passes below share the same count. With 24 to build and a selected category of 10
// dishes, those 10 come first and the other 14 go to the remaining sections in menu order.
void CustomerHomeScreen::_buildCards(int count) {
    const CustomerMenu& menu = *_menu;
    auto buildFrom = [&](Section& section) {
        auto* grid = static_cast<ui::TileGridLayout*>(section.grid->layout());
        while (count > 0 && !section.waiting.isEmpty()) {
            const db::Product* p = section.waiting.takeFirst();
            // A missing entry stays an empty optional instead of becoming an empty string, because
            // the card shows its hint about options when there is no description.
            const std::optional<QString> description =
                menu.descriptions.contains(p->id) ? std::optional<QString>(menu.descriptions.value(p->id)) : std::nullopt;
            const std::optional<QString> image =
                menu.imageUrls.contains(p->id) ? std::optional<QString>(menu.imageUrls.value(p->id)) : std::nullopt;
            auto* card = new CustomerDishCard(*p, description, image, section.categoryIndex, menu.hasGroups(p->id),
                                              menu.isAvailable(p->id));
            connect(card, &CustomerDishCard::addRequested, this, [this](const db::Product& product) { detach(add(product)); });
            grid->addWidget(card);
            --count;
        }
    };
    // What is on screen first: the selected category, else the sections in order.
    for (Section& section : _sectionList) {
        if (!_selected || section.categoryId == *_selected) buildFrom(section);
    }
    // With no category selected, the first pass already went through every section, and this one
    // finds either no count left or nothing waiting.
    for (Section& section : _sectionList) buildFrom(section);
}

// Keeps one chain of timers going until no section has products waiting, so a long menu doesn't
// hold up the event loop. For 100 dishes, 24 are built at once, 48 in the next turn and the last
// 28 in the one after.
void CustomerHomeScreen::_scheduleCards() {
    if (_cardsScheduled) return;
    const bool waiting = std::any_of(_sectionList.begin(), _sectionList.end(),
                                     [](const Section& s) { return !s.waiting.isEmpty(); });
    if (!waiting) return;
    _cardsScheduled = true;
    const quint64 generation = _buildGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != _buildGeneration) return;
        _cardsScheduled = false;
        _buildCards(kLaterCards);
        _scheduleCards();
    });
}

// Hiding leaves the cards in their grids, so going back to a category doesn't build them again.
// With a single category on show its title is hidden too, as the selected chip already names it.
void CustomerHomeScreen::_applySelection() {
    for (const Section& section : _sectionList) {
        const bool shown = !_selected || section.categoryId == *_selected;
        section.grid->setVisible(shown);
        section.title->setVisible(shown && !_selected);
    }
}

// An empty id means every category. The choice is stored even before a menu has arrived, and
// _buildMenu then keeps or drops it.
void CustomerHomeScreen::selectCategory(std::optional<qint64> categoryId) {
    _selected = categoryId;
    if (!_menu) return;
    const CustomerMenu& menu = *_menu;
    for (int i = 0; i < _chips.size(); ++i) {
        const std::optional<qint64> id = i == 0 ? std::nullopt : std::optional<qint64>(menu.categories[i - 1].id);
        _chips[i]->setSelected(id == _selected);
    }
    _applySelection();
    // The chosen category may still have products waiting, so a batch is built now, starting with
    // that category, instead of leaving it to the pending timer.
    _buildCards(kFirstCards);
    _scheduleCards();
    if (_scroll) _scroll->verticalScrollBar()->setValue(0);
}

// Visibility is asked relative to _sections, so the answer follows the selection even when the
// screen itself isn't shown. Products still waiting for a card are missing from the result.
QList<CustomerDishCard*> CustomerHomeScreen::dishCards() const {
    QList<CustomerDishCard*> out;
    for (const Section& section : _sectionList) {
        if (!section.grid->isVisibleTo(_sections)) continue;
        out += section.grid->findChildren<CustomerDishCard*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return out;
}

QStringList CustomerHomeScreen::sectionTitles() const {
    QStringList out;
    for (const Section& section : _sectionList) {
        if (section.title->isVisibleTo(_sections)) out << static_cast<ui::Text*>(section.title)->text();
    }
    return out;
}

// Besides filling the bar, this reserves space at the end of the column: 104 with lines in the
// cart, so the last dishes can scroll clear of the floating bar, and 24 without.
void CustomerHomeScreen::_showCart(const QList<CartLine>& lines) {
    _cartBar->setVisible(!lines.isEmpty());
    if (!lines.isEmpty()) {
        _cartBar->setLabel(QStringLiteral("Ver pedido (%1) · %2").arg(cartCount(lines)).arg(money(cartTotal(lines))));
        _cartBar->raise();
    }
    if (_bottomSpace) _bottomSpace->setFixedHeight(lines.isEmpty() ? 24 : 104);
    _placeCartBar();
}

void CustomerHomeScreen::_placeCartBar() {
    // The bar keeps 16 free on each side up to a width of 520, then stays centred. A page 400 wide
    // gives a bar of 368 at x 16; a page 1000 wide gives 520 at x 240.
    const int width = std::min(520, this->width() - 32);
    _cartBar->setGeometry((this->width() - width) / 2, height() - _cartBar->height() - 20, width, _cartBar->height());
}

void CustomerHomeScreen::_applyMargins() {
    // A resize can arrive before the first menu is built, when there is no column yet.
    if (!_column) return;
    const int w = width();
    // Above 1200 the side margins grow so that the content stays about 1160 wide: a width of 1400
    // gives (1400 - 1160) / 2 = 120 on each side. Up to 1200 the margin is 16.
    const int side = w > 1200 ? (w - 1160) / 2 : 16;
    _column->setContentsMargins(side, 12, side, 0);
    // The bar spans the page; its chips line up with the column.
    if (_categoryBar) _categoryBar->setSideMargin(side);
    _placeCategoryBar();
}

// Follows the slot until it leaves the top of the page, then holds the bar at 0. With the slot at
// 90 the bar sits at 90; once scrolling takes it to -80 the bar stays at 0 and is lifted. The
// viewport's width is used so that the bar doesn't cover the scroll bar.
void CustomerHomeScreen::_placeCategoryBar() {
    if (!_categoryBar || !_barSlot || !_scroll) return;
    const int slotTop = _barSlot->mapTo(_menuPage, QPoint(0, 0)).y();
    _categoryBar->setGeometry(0, std::max(0, slotTop), _scroll->viewport()->width(), _categoryBar->height());
    _categoryBar->setLifted(slotTop < 0);
    _categoryBar->raise();
}

// Does nothing during a first load or while a refresh is running, so repeated pulls or key presses
// start one read. _refreshing stays set until _showMenuState receives the finished result.
void CustomerHomeScreen::_refresh() {
    if (_shown == Shown::Loading || _refreshing) return;
    _refreshing = true;
    // The next pull has to cover the full distance again.
    _pull = 0;
    _placeRefreshMark();
    _refreshMark->show();
    _refreshMark->raise();
    _container.invalidate(customerMenuProvider);
}

// Centres the mark near the top of the stack, so it must run again when the stack's size changes.
void CustomerHomeScreen::_placeRefreshMark() {
    const QRect area = _stack->geometry();
    _refreshMark->move(area.center().x() - _refreshMark->width() / 2, area.top() + 12);
}

void CustomerHomeScreen::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Refresh)) {
        _refresh();
        return;
    }
    ui::Page::keyPressEvent(event);
}

bool CustomerHomeScreen::eventFilter(QObject* watched, QEvent* event) {
    // The slot's position inside the column changes with the layout, which the scroll bar's signal
    // doesn't report.
    if (watched == _barSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        _placeCategoryBar();
    } else if (_scroll && watched == _scroll->viewport()) {
        if (event->type() == QEvent::Resize) _placeCategoryBar();
        if (event->type() == QEvent::Wheel) {
            // Pulling down at the top of the column reads the menu again.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // Touchpads may report movement in pixels, which is preferred here; a plain wheel
            // gives angleDelta, where a usual notch is 120, so two notches upward reach the 240
            // needed.
            const int dy = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y();
            QScrollBar* bar = _scroll->verticalScrollBar();
            // A positive dy scrolls upward. It adds to the pull while the column is at its top,
            // and any other wheel step starts the count again.
            if (dy > 0 && bar->value() == bar->minimum()) {
                _pull += dy;
                if (_pull >= kPullDistance) _refresh();
            } else {
                _pull = 0;
            }
        }
    }
    // The events are just observed: passing them on lets the column scroll and lay itself out as
    // usual.
    return ui::Page::eventFilter(watched, event);
}

void CustomerHomeScreen::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize first, so the floating parts are then placed by hand from
    // the current sizes.
    ui::Page::resizeEvent(event);
    _applyMargins();
    _placeCartBar();
    _placeRefreshMark();
}

void CustomerHomeScreen::_showMessage(const QString& text) {
    // Without a message bar for this screen the text is dropped. A message already showing is
    // hidden first, to make way for the new one.
    if (auto* bar = ui::MessageBar::of(this)) {
        bar->hideMessage();
        bar->showMessage(ui::Message{text, 2000});
    }
}

// Asks for options and quantity, then puts one line in the cart. The product is taken by value
// because the coroutine outlives the call that started it, and the card that sent it may be gone
// by the time the dialog closes.
QCoro::Task<void> CustomerHomeScreen::add(db::Product product) {
    if (!_menu) co_return;
    if (!_menu->isAvailable(product.id)) {
        _showMessage(QStringLiteral("%1 se agotó por hoy.").arg(product.name));
        co_return;
    }
    // The menu is copied because a reload during the dialog can replace _menu. The container is
    // held as a local reference so that the cart can be reached after the wait without going
    // through this screen.
    const CustomerMenu menu = *_menu;
    Container& container = _container;
    QList<ModifierGroupOptions> groups;
    for (const MenuOptionGroup& g : menu.groupsFor(product.id)) groups.append(ModifierGroupOptions{g.group, g.options});
    // Created before the wait, so that the message at the end is shown just if the screen is still
    // there; the line is added to the cart either way.
    ui::StillShown shown(this);
    const std::optional<ItemOptions> chosen = co_await showItemOptions(this, groups, product);
    // No result means the dialog was left without a choice, and the cart stays as it was.
    if (!chosen) co_return;
    CartLine line;
    line.product = product;
    // Rounds to a whole number and keeps at least one: 2.6 becomes 3, and 0.3 rounds to 0 and is
    // raised to 1.
    line.quantity = std::max<qint64>(1, std::llround(chosen->quantity));
    // Going through the menu's options puts the chosen ones in menu order, whatever order they
    // were picked in, and copies their full data into the line.
    for (const db::Modifier& option : menu.options) {
        if (chosen->modifierIds.contains(option.id)) line.options.append(option);
    }
    line.note = chosen->note;
    container.notifier(cartProvider).add(line);
    if (shown) _showMessage(QStringLiteral("%1 agregado").arg(product.name));
}

}  // namespace qv::customer
