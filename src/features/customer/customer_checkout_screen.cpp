/*
 * Gathers an order from the cart and the customer's choices, then sends it. The choices live in
 * _co, which also answers questions about channel, totals and what is still lacking; the screen
 * changes a field there and calls _rebuild(), which draws the column afresh. The cart, account and
 * menu watches feed _co the same way. The text fields outlive each redraw, and send() copies three
 * of them into _co before the request is built. Slow work sets a flag, redraws, awaits and, on
 * failure at least, redraws again with the flag cleared.
 */
#include "features/customer/customer_checkout_screen.h"

#include "core/async/detach.h"
#include "core/customer/customer_date_labels.h"
#include "core/data/remote/api_exception.h"
#include "core/location/location_service.h"
#include "core/location/location_unavailable.h"
#include "core/providers/customer_providers.h"
#include "core/providers/shell_providers.h"
#include "features/customer/amount_row.h"
#include "features/customer/complete_phone_dialog.h"
#include "features/customer/customer_account_screen.h"
#include "features/customer/friendly_empty.h"
#include "features/customer/order_tracking_screen.h"
#include "features/customer/section_title.h"
#include "features/customer/upper_case_validator.h"
#include "features/customer/wrapped_text.h"
#include "features/orders/money.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/divider.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/navigator.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::customer {
namespace {

// The typographic minus sign, put before a discount in place of a hyphen.
const QString kMinus = QStringLiteral("\u2212");

// An empty subtitle adds no label, so the row does not keep a blank second line.
QWidget* infoRow(const QString& icon, const QString& title, const QString& subtitle = {}) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* view = new ui::IconView(icon, 24);
    view->setColorRole(ColorRole::Primary);
    layout->addWidget(view, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = wrappedText(title, TextRole::TitleSmall);
    texts->addWidget(t);
    if (!subtitle.isEmpty()) texts->addWidget(wrappedText(subtitle, TextRole::BodySmall, ColorRole::OnSurfaceVariant));
    layout->addLayout(texts, 1);
    return row;
}

// One row of the summary card: label at the left, value at the right, semi-bold.
QWidget* summaryRow(const QString& label, const QString& value, std::optional<ColorRole> color, TextRole role,
                    QStringList& record) {
    // Keeps the row as "label|value" beside the widget, so the summary can be read as text.
    // _rebuild() empties the record before the card is drawn again.
    record << label + QLatin1Char('|') + value;
    return amountRow(label, value, color, role);
}

}  // namespace

CustomerCheckoutScreen::CustomerCheckoutScreen(Container& container, CustomerConfig config, QWidget* parent)
    : ui::Page(QStringLiteral("Tu pedido"), parent), _container(container), _co(std::move(config)) {
    // The four fields are made once and without a parent. _rebuild() puts them into the column and
    // takes them out again, which is how typed text survives a redraw.
    _note = new ui::TextField(QStringLiteral("Nota para el restaurante (opcional)"));
    _note->setMaxLength(255, false);
    _address = new ui::TextField(QStringLiteral("Dirección"));
    _address->setMaxLength(255, false);
    _reference = new ui::TextField(QStringLiteral("Punto de referencia (opcional)"));
    _reference->setMaxLength(255, false);
    _coupon = new ui::TextField(QStringLiteral("Código del cupón"));
    _coupon->setLeadingIcon(QStringLiteral("confirmation_number"));
    _coupon->setMaxLength(40, false);
    _coupon->lineEdit()->setValidator(new UpperCaseValidator(_coupon));
    connect(_coupon, &ui::TextField::submitted, this, [this](const QString& typed) { detach(applyCoupon(typed)); });

    _content = new QWidget;
    auto* outer = new QHBoxLayout(_content);
    outer->setContentsMargins(16, 16, 16, 24);
    auto* host = new QWidget;
    host->setMaximumWidth(640);
    _column = new QVBoxLayout(host);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
    outer->addStretch();
    outer->addWidget(host, 1, Qt::AlignTop);
    outer->addStretch();
    setScrollBody(_content);

    // The watches come last because their handlers draw into _column and place the fields made
    // above.
    container.watch(cartProvider, this, [this](const QList<CartLine>& lines) {
        _co.cart = lines;
        _rebuild();
    });
    container.watch(customerAccountProvider, this, [this](const AsyncValue<std::optional<CustomerProfile>>& v) {
        const auto* profile = v.valueOrNull();
        // No value, as while the account is still loading, counts as nobody signed in.
        _co.customer = profile ? *profile : std::nullopt;
        _rebuild();
    });
    container.watch(customerMenuProvider, this, [this](const AsyncValue<CustomerMenu>& v) {
        _co.menu = v.valueOpt();
        _rebuild();
    });
}

QStringList CustomerCheckoutScreen::texts() const {
    QStringList out;
    for (auto* t : _content->findChildren<ui::Text*>()) {
        // Widgets just added show on the next turn of the event loop; hidden ones are on their way out.
        bool shown = true;
        // Climbs from the label to _content, since one hidden ancestor is enough to hide it. A new
        // child widget also reports isHidden() until it is first shown; the attribute tells an
        // explicit hide() from that.
        for (QWidget* w = t; w && w != _content; w = w->parentWidget()) {
            shown = shown && !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
        }
        if (shown && !t->text().isEmpty()) out << t->text();
    }
    return out;
}

// Draws the whole column from _co and the busy flags. The order counts: rescue the fields, empty
// the layout, forget the old pointers, then build. It deletes the widgets it replaces, so callers
// must not keep pointers to them across this call.
void CustomerCheckoutScreen::_rebuild() {
    // The fields live as long as the screen; everything else is drawn again.
    for (ui::TextField* field : {_note, _address, _reference, _coupon}) field->setParent(nullptr);
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A redraw often starts in a click handler of one of these very widgets, so deleting
            // at once would destroy the sender in the middle of its signal. hide() takes it off
            // the screen in the meantime, and texts() relies on that to skip it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointed to widgets now waiting for deletion. They stay null when the section that
    // makes them is not drawn, as with an empty cart.
    _main = nullptr;
    _location = nullptr;
    _time = nullptr;
    _summaryRows.clear();

    if (_co.cart.isEmpty()) {
        _column->addWidget(new FriendlyEmpty(QStringLiteral("shopping_bag"), QStringLiteral("Aún no has agregado nada"),
                                             QStringLiteral("Vuelve al menú y elige lo que se te antoje.")));
        return;
    }
    _column->addWidget(_lines());
    _column->addWidget(new ui::Divider);
    _column->addWidget(_receive());
    const auto channel = _co.channel();
    // An order at the table is not scheduled, and without a channel there is nothing to schedule.
    if (!_co.tableMode() && channel) {
        _column->addWidget(new SectionTitle(QStringLiteral("¿Para cuándo?"), QStringLiteral("schedule")));
        _column->addWidget(_whenPicker());
    }
    _column->addWidget(new SectionTitle(QStringLiteral("Cupón de descuento"), QStringLiteral("confirmation_number")));
    _column->addWidget(_couponBox());
    _column->addWidget(_note);
    _note->show();
    _column->addWidget(_summaryCard());
    // belowMinimum() has to imply a zone, because its name and minimum are read here without a
    // further check.
    if (_co.belowMinimum()) {
        const auto zone = _co.zone();
        _column->addWidget(wrappedText(QStringLiteral("El pedido mínimo para %1 es de %2.").arg(zone->name, money(zone->minOrderCents)),
                                TextRole::BodyMedium, ColorRole::Error));
    }
    if (_error) _column->addWidget(wrappedText(*_error, TextRole::BodyMedium, ColorRole::Error));

    // One button leads through the steps in order: sign in, then add a phone, then send. When the
    // account changes, its watch redraws the column and the button takes on the next step.
    if (_co.needsSignIn()) {
        _main = new ui::Button(QStringLiteral("Inicia sesión para enviar el pedido"), ui::Button::Variant::Tonal);
        connect(_main, &QPushButton::clicked, this, [this] {
            detach(ui::Navigator::of(this)->push(new CustomerAccountScreen(_container, _co.config())));
        });
    } else if (_co.needsPhone()) {
        _main = new ui::Button(QStringLiteral("phone"), QStringLiteral("Agrega tu teléfono para pedir"), ui::Button::Variant::Tonal);
        connect(_main, &QPushButton::clicked, this, [this] { detach(showCompletePhoneDialog(_container, this)); });
    } else {
        _main = new ui::Button(_sending         ? QStringLiteral("Enviando…")
                               : _co.scheduling() ? QStringLiteral("Programar pedido")
                                                  : QStringLiteral("Enviar pedido"),
                               ui::Button::Variant::Filled);
        // A table needs no channel. Elsewhere, a restaurant that offers none leaves the button
        // disabled.
        _main->setEnabled(!_sending && !_co.belowMinimum() && (_co.tableMode() || _co.channel()));
        connect(_main, &QPushButton::clicked, this, [this] { detach(send()); });
    }
    _main->setMinimumHeight(56);
    _column->addWidget(_main);
}

QWidget* CustomerCheckoutScreen::_lines() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int i = 0; i < _co.cart.size(); ++i) {
        const CartLine& line = _co.cart[i];
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wrappedText(QStringLiteral("%1 × %2").arg(line.quantity).arg(line.product.name), TextRole::TitleSmall));
        QStringList details;
        for (const db::Modifier& o : line.options) details << QStringLiteral("+ ") + o.name;
        if (line.note) details << QStringLiteral("“%1”").arg(*line.note);
        if (!details.isEmpty()) texts->addWidget(wrappedText(details.join(QLatin1Char('\n')), TextRole::BodySmall, ColorRole::OnSurfaceVariant));
        row->addLayout(texts, 1);
        row->addWidget(wrappedText(money(line.totalCents()), TextRole::TitleSmall));
        auto* remove = new ui::IconButton(QStringLiteral("delete"), QStringLiteral("Quitar"));
        // The handler keeps the row's index by value. It stays right because a change to the cart
        // comes back through the cart watch, which redraws the rows with new indexes.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeLine(i); });
        row->addWidget(remove);
        column->addLayout(row);
    }
    return box;
}

// Goes from the most fixed case to the most open: a table, no channel at all, one channel, then a
// choice. The first two return early because they have no address or pick-up details to show.
QWidget* CustomerCheckoutScreen::_receive() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QList<QString> offered = _co.channels();
    const auto channel = _co.channel();
    if (_co.tableMode()) {
        column->addWidget(infoRow(QStringLiteral("table_restaurant"),
                                  QStringLiteral("Se sirve en %1").arg(_co.config().tableName.value_or(QString())),
                                  QStringLiteral("Se paga en la mesa o en caja al terminar.")));
        return box;
    }
    if (offered.isEmpty()) {
        column->addWidget(infoRow(QStringLiteral("pause_circle"), QStringLiteral("Este local no está recibiendo pedidos en línea"),
                                  QStringLiteral("Vuelve a intentarlo más tarde.")));
        return box;
    }
    // With one channel there is nothing to choose, so a plain row names it. Whatever is not
    // "domicilio" is described as pick-up.
    if (offered.size() == 1) {
        const bool delivery = offered.first() == QLatin1String("domicilio");
        column->addWidget(infoRow(delivery ? QStringLiteral("delivery_dining") : QStringLiteral("shopping_bag"),
                                  delivery ? QStringLiteral("Entrega a domicilio") : QStringLiteral("Pasas a recoger tu pedido")));
    } else {
        auto* choice = new ui::SegmentedButton({QStringLiteral("Paso a recoger"), QStringLiteral("A domicilio")});
        // An empty channel compares unequal, so the switch then stands at pick-up.
        choice->setCurrentIndex(channel == QStringLiteral("domicilio") ? 1 : 0);
        connect(choice, &ui::SegmentedButton::currentChanged, this,
                [this](int index) { chooseChannel(index == 1 ? QStringLiteral("domicilio") : QStringLiteral("llevar")); });
        column->addWidget(choice);
    }
    if (channel == QStringLiteral("domicilio")) {
        column->addWidget(wrappedText(QStringLiteral("Zona de entrega"), TextRole::LabelMedium, ColorRole::OnSurfaceVariant));
        auto* zones = new QComboBox;
        zones->setAccessibleName(QStringLiteral("Zona de entrega"));
        // The blank entry stands for no zone chosen. Its invalid data is what the handler below
        // tests before it calls chooseZone().
        zones->addItem(QString(), QVariant());
        if (_co.menu) {
            for (const DeliveryZoneInfo& z : _co.menu->deliveryZones) {
                zones->addItem(QStringLiteral("%1 · envío %2 · %3 min").arg(z.name, money(z.feeCents)).arg(z.etaMinutes), z.id);
            }
        }
        // Brings the choice back after a redraw. With zones 7 and 9 and 9 chosen, the index is 2,
        // counting the blank; a zone that is not in the list gives -1, which becomes the blank at
        // 0.
        zones->setCurrentIndex(std::max(0, zones->findData(_co.chosenZone ? QVariant(*_co.chosenZone) : QVariant())));
        if (!_co.chosenZone) zones->setCurrentIndex(0);
        // activated answers a pick by the user and not setCurrentIndex(), so restoring a choice
        // does not start another redraw.
        connect(zones, &QComboBox::activated, this, [this, zones](int index) {
            const QVariant id = zones->itemData(index);
            if (id.isValid()) chooseZone(id.toLongLong());
        });
        column->addWidget(zones);
        column->addWidget(_address);
        column->addWidget(_reference);
        _address->show();
        _reference->show();
        // The label follows the state: a search under way comes first, then a shared position,
        // then the offer to share. The click handler looks at _co.position again, so the same
        // button both shares and takes back.
        _location = new ui::Button(_locating       ? QStringLiteral("Buscando tu ubicación…")
                                   : _co.position ? QStringLiteral("Ubicación compartida · tocar para quitar")
                                                  : QStringLiteral("Compartir mi ubicación (opcional)"),
                                   ui::Button::Variant::Outlined);
        _location->setIconName(_co.position ? QStringLiteral("check") : QStringLiteral("my_location"));
        _location->setEnabled(!_locating);
        connect(_location, &QPushButton::clicked, this, [this] {
            if (_co.position) {
                forgetPosition();
            } else {
                detach(shareLocation());
            }
        });
        column->addWidget(_location);
        column->addWidget(wrappedText(QStringLiteral("Ayuda al repartidor a llegar más fácil. Solo se usa para esta entrega."),
                               TextRole::BodySmall, ColorRole::OnSurfaceVariant));
        if (_co.chosenZone) column->addWidget(wrappedText(QStringLiteral("El pedido y el envío se pagan al repartidor al recibir.")));
    } else {
        column->addWidget(wrappedText(QStringLiteral("Se paga en caja al recoger.")));
    }
    return box;
}

// While closed, a card explains that the order can be scheduled and replaces the switch between
// now and later. The day and time below appear whenever _co.scheduling() holds, whichever of the
// two was drawn.
QWidget* CustomerCheckoutScreen::_whenPicker() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto& menu = _co.menu;
    const std::optional<QString> hours = menu ? menu->hoursToday : std::nullopt;
    if (_co.closed()) {
        auto* closed = new ui::Card;
        closed->setTone(ui::Card::Tone::Tertiary);
        auto* row = new QHBoxLayout(closed);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(new ui::IconView(QStringLiteral("bedtime"), 22), 0, Qt::AlignTop);
        row->addWidget(wrappedText(hours ? QStringLiteral("Ahora estamos cerrados, pero puedes programar tu pedido (hoy: %1).").arg(*hours)
                                  : QStringLiteral("Ahora estamos cerrados, pero puedes programar tu pedido.")),
                       1);
        column->addWidget(closed);
    } else {
        auto* choice = new ui::SegmentedButton({QStringLiteral("Lo antes posible"), QStringLiteral("Programar")});
        choice->setCurrentIndex(_co.wantsScheduling ? 1 : 0);
        connect(choice, &ui::SegmentedButton::currentChanged, this, [this](int index) { chooseScheduling(index == 1); });
        column->addWidget(choice);
    }
    if (!_co.scheduling()) return box;
    auto* days = new QHBoxLayout;
    // false stands for today and true for tomorrow, the same meaning as _co.tomorrow.
    for (bool tomorrow : {false, true}) {
        auto* chip = new ui::Chip(tomorrow ? QStringLiteral("Mañana") : QStringLiteral("Hoy"), ui::Chip::Kind::Choice);
        chip->setSelected(_co.tomorrow == tomorrow);
        connect(chip, &ui::Chip::clicked, this, [this, tomorrow] { chooseTomorrow(tomorrow); });
        days->addWidget(chip);
    }
    days->addStretch();
    column->addLayout(days);
    // The clock comes from a provider and is read at each redraw, so the slots offered follow the
    // time of drawing and a test can set its own time.
    const QDateTime now = _container.read(customerClockProvider)();
    const QList<QDateTime> times = CustomerCheckout::scheduleSlots(now, _co.tomorrow);
    if (times.isEmpty()) {
        column->addWidget(wrappedText(QStringLiteral("Hoy ya no queda tiempo para programar; elige mañana.")));
    } else {
        column->addWidget(wrappedText(QStringLiteral("Hora"), TextRole::LabelMedium, ColorRole::OnSurfaceVariant));
        _time = new QComboBox;
        _time->setAccessibleName(QStringLiteral("Hora"));
        _time->setMaxVisibleItems(8);
        _time->addItem(QString(), QVariant());
        for (const QDateTime& at : times) _time->addItem(timeOf(at), at);
        const int chosen = _co.scheduledFor ? _time->findData(*_co.scheduledFor) : -1;
        _time->setCurrentIndex(std::max(0, chosen));
        connect(_time, &QComboBox::activated, this, [this](int index) {
            // The time is copied out before chooseTime() runs, because its redraw sets _time to
            // null and sends this box for deletion.
            const QVariant at = _time->itemData(index);
            if (at.isValid()) chooseTime(at.toDateTime());
        });
        column->addWidget(_time);
    }
    // While closed, the card above already gives today's hours.
    if (!_co.closed() && hours) {
        column->addWidget(wrappedText(QStringLiteral("Horario de hoy: %1").arg(*hours), TextRole::BodySmall, ColorRole::OnSurfaceVariant));
    }
    return box;
}

// Has two shapes: a card with the applied coupon and a way to remove it, or the field with its
// button. Both buttons are disabled during a check, so a second one cannot be started from them.
QWidget* CustomerCheckoutScreen::_couponBox() {
    if (_co.coupon) {
        auto* applied = new ui::Card;
        applied->setTone(ui::Card::Tone::Tertiary);
        auto* row = new QHBoxLayout(applied);
        row->setContentsMargins(14, 10, 8, 10);
        row->addWidget(new ui::IconView(QStringLiteral("local_offer"), 22));
        auto* texts = new QVBoxLayout;
        auto* title = wrappedText(QStringLiteral("Cupón %1 aplicado").arg(_co.coupon->code.value_or(QString())), TextRole::TitleSmall);
        title->setWeight(700);
        texts->addWidget(title);
        if (_co.coupon->label) texts->addWidget(wrappedText(*_co.coupon->label, TextRole::BodySmall));
        row->addLayout(texts, 1);
        auto* remove = new ui::Button(QStringLiteral("Quitar"), ui::Button::Variant::Text);
        remove->setEnabled(!_checkingCoupon);
        connect(remove, &QPushButton::clicked, this, [this] { removeCoupon(); });
        row->addWidget(remove);
        return applied;
    }
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_coupon, 1);
    _coupon->show();
    _coupon->setError(_couponError);
    auto* apply = new ui::Button(_checkingCoupon ? QStringLiteral("…") : QStringLiteral("Aplicar"), ui::Button::Variant::Tonal);
    apply->setEnabled(!_checkingCoupon);
    connect(apply, &QPushButton::clicked, this, [this] { detach(applyCoupon()); });
    // On the field's own line, level with its box, not with its label.
    _coupon->setTrailing(apply);
    return box;
}

QWidget* CustomerCheckoutScreen::_summaryCard() {
    auto* card = new ui::Card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(summaryRow(QStringLiteral("Subtotal"), money(_co.subtotal()), std::nullopt, TextRole::BodyLarge, _summaryRows));
    if (_co.coupon) {
        const qint64 discount = _co.discount();
        // A coupon can be valid without a known amount. A discount of 0 then shows the text, while
        // 500 cents shows the minus sign and the amount.
        column->addWidget(summaryRow(QStringLiteral("Cupón %1").arg(_co.coupon->code.value_or(QString())),
                                     discount < 1 ? QStringLiteral("Se calcula al enviar") : kMinus + money(discount),
                                     ColorRole::Tertiary, TextRole::BodyLarge, _summaryRows));
    } else if (_co.menu && _co.menu->promotion) {
        // The promotion is named when no coupon is applied. No amount is given, as it is worked
        // out when the order is sent.
        column->addWidget(summaryRow(_co.menu->promotion->name, QStringLiteral("Se aplica al enviar"), ColorRole::Secondary,
                                     TextRole::BodyLarge, _summaryRows));
    }
    if (_co.fee() > 0) {
        column->addWidget(summaryRow(QStringLiteral("Envío"), money(_co.fee()), std::nullopt, TextRole::BodyLarge, _summaryRows));
    }
    column->addWidget(new ui::Divider);
    column->addWidget(summaryRow(QStringLiteral("Total"), money(_co.total()), ColorRole::Primary, TextRole::TitleLarge, _summaryRows));
    if (_co.scheduling() && _co.scheduledFor) {
        const QDateTime now = _container.read(customerClockProvider)();
        column->addWidget(infoRow(QStringLiteral("event"),
                                  QStringLiteral("Programado para %1").arg(whenLabel(*_co.scheduledFor, now))));
    }
    return card;
}

void CustomerCheckoutScreen::chooseChannel(const QString& channel) {
    // The channel must be stored before the coupon is checked again, since the check sends the
    // channel along and may be answered differently for the new one.
    _co.chosenChannel = channel;
    _rebuild();
    detach(_recheckCoupon());
}

void CustomerCheckoutScreen::chooseZone(qint64 zoneId) {
    // No new coupon check here: it is asked with the subtotal and the channel, and the zone is
    // neither.
    _co.chosenZone = zoneId;
    _rebuild();
}

void CustomerCheckoutScreen::chooseScheduling(bool scheduling) {
    _co.wantsScheduling = scheduling;
    // An earlier message may have been about the old choice, so it goes away with it.
    _error.reset();
    _rebuild();
}

void CustomerCheckoutScreen::chooseTomorrow(bool tomorrow) {
    _co.tomorrow = tomorrow;
    // A picked time belongs to its day, so changing the day drops it and the customer picks again.
    _co.scheduledFor.reset();
    _rebuild();
}

void CustomerCheckoutScreen::chooseTime(const QDateTime& time) {
    _co.scheduledFor = time;
    _error.reset();
    _rebuild();
}

void CustomerCheckoutScreen::forgetPosition() {
    _co.position.reset();
    _rebuild();
}

void CustomerCheckoutScreen::removeLine(int index) {
    // No redraw here, because the cart watch does it. The coupon is checked again since its answer
    // depends on the subtotal.
    _container.notifier(cartProvider).removeAt(index);
    detach(_recheckCoupon());
}

void CustomerCheckoutScreen::removeCoupon() {
    _co.coupon.reset();
    _couponError.reset();
    // The field comes back with the redraw and would otherwise still show the removed code.
    _coupon->setText(QString());
    _rebuild();
}

QCoro::Task<void> CustomerCheckoutScreen::_recheckCoupon() {
    // A coupon without a code cannot be asked about again and stays as it is. The code is passed
    // by value, so it lasts even if _co.coupon is reset during the check.
    if (_co.coupon && _co.coupon->code) co_await applyCoupon(*_co.coupon->code);
}

// Called from the field with the submitted text, from the button without any, in which case the
// field is read, and from _recheckCoupon() with the code already applied.
QCoro::Task<void> CustomerCheckoutScreen::applyCoupon(std::optional<QString> typed) {
    const QString code = CustomerCheckout::couponCode(typed.value_or(_coupon->text()));
    // Ends before _checkingCoupon is set, so there is no busy state to undo.
    if (code.isEmpty()) {
        _couponError = QStringLiteral("Escribe el código de tu cupón.");
        _rebuild();
        co_return;
    }
    _checkingCoupon = true;
    _couponError.reset();
    _rebuild();
    ui::StillShown shown(this);
    CustomerApi& api = _container.read(customerApiProvider);
    std::exception_ptr unexpected;
    try {
        // Subtotal and channel are read at the moment of the call, which is why callers change _co
        // first.
        const CouponCheck check = co_await api.checkCoupon(_co.config().branchCode, code, _co.subtotal(), _co.orderChannel());
        if (!shown) co_return;
        if (check.valid) {
            // An answer without a code applies the coupon but names none, and none is sent.
            _co.coupon = check;
            _coupon->setText(check.code.value_or(code));
        } else {
            // A refusal also removes a coupon that was applied before, so a new channel or a
            // smaller cart can cost the customer the discount. An ApiException has the same
            // effect.
            _co.coupon.reset();
            _couponError = check.message.value_or(QStringLiteral("Ese cupón no se puede usar."));
        }
    } catch (const ApiException& e) {
        if (shown) {
            _co.coupon.reset();
            _couponError = e.message();
        }
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    // Reached after a valid code, a refusal and an error alike, so the buttons come back in each
    // case.
    _checkingCoupon = false;
    _rebuild();
    if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<void> CustomerCheckoutScreen::shareLocation() {
    _locating = true;
    _error.reset();
    _rebuild();
    ui::StillShown shown(this);
    LocationService& location = _container.read(locationServiceProvider);
    std::exception_ptr unexpected;
    try {
        const GeoPoint point = co_await location.current();
        // A position that arrives after the page has closed is dropped.
        if (shown) _co.position = point;
    } catch (const LocationUnavailable& e) {
        // The position is optional, so the message adds that the address alone is enough.
        if (shown) _error = e.message() + QStringLiteral(" Puedes enviar el pedido solo con la dirección.");
    } catch (...) {
        unexpected = std::current_exception();
    }
    // Whatever happened, the button can be used again.
    if (shown) {
        _locating = false;
        _rebuild();
    }
    // Thrown on even when the page is gone, since nothing here touches the page.
    if (unexpected) std::rethrow_exception(unexpected);
}

QCoro::Task<void> CustomerCheckoutScreen::send() {
    // Typed text reaches _co here and not while typing, so this must come before refusal() and
    // request(). The coupon field is left out: a code counts once applyCoupon() has accepted it.
    _co.note = _note->text();
    _co.address = _address->text();
    _co.reference = _reference->text();
    // A refusal with text is shown to the customer; one with empty text stops the order without a
    // message.
    if (const auto refusal = _co.refusal()) {
        if (!refusal->isEmpty()) {
            _error = *refusal;
            _rebuild();
        }
        co_return;
    }
    _sending = true;
    _error.reset();
    _rebuild();
    ui::StillShown shown(this);
    // The page may be gone after the awaits, so the container, the navigator and the request are
    // kept as locals. QPointer turns null if the navigator is deleted meanwhile.
    Container& container = _container;
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    // Built before the await, so choices changed while the order is on its way do not alter it.
    const OrderRequest request = _co.request();
    CustomerApi& api = container.read(customerApiProvider);
    std::exception_ptr unexpected;
    try {
        const CustomerOrder order = co_await api.placeOrder(request);
        // Cleared as soon as the order is placed, whether or not the page is still shown;
        // otherwise the same dishes would be left in the cart, ready to be sent again.
        container.notifier(cartProvider).clear();
        co_await container.read(rememberLastOrderProvider)(order.id);
        if (shown && navigator) {
            // Going back from the tracking leads to the menu.
            navigator->pop(this, QVariant());
            detach(navigator->push(new OrderTrackingScreen(container, order.id, order, std::chrono::seconds(8))));
        }
        // Success leaves with _sending still set. A failure goes on below, where the button is
        // unlocked.
        co_return;
    } catch (const ApiException& e) {
        if (shown) _error = e.message();
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    _sending = false;
    _rebuild();
    // Comes after the redraw, so the button works again before the error travels on.
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
