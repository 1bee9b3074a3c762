/*
 * Draws the checkout's benefits card and runs the actions behind its tiles. setInputs stores the
 * current figures and subscribes to the order, the settings and the discounts; updates end in
 * refresh, which redraws the card from the members. A tile starts a coroutine that asks for input
 * where it needs some, then hands its repository work to run, which holds _busy and turns expected
 * failures into a message. Discounts are written through the repository and come back through the
 * watched list, while points and gift cards leave through _onPayment. Nothing shows until
 * setInputs has supplied an order id.
 */
#include "features/cashier/customer_benefits_panel.h"

#include "core/async/detach.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/providers/shell_providers.h"
#include "features/cashier/benefit_button.h"
#include "features/cashier/benefit_providers.h"
#include "features/cashier/code_dialog.h"
#include "features/cashier/customer_dialog.h"
#include "features/cashier/senior_dialog.h"
#include "features/orders/money.h"
#include "ui/kit/button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/pill.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace qv {

namespace {

const QChar kMinus(0x2212);
const QString kUnreadable = QStringLiteral("El servidor dio una respuesta que no se pudo leer.");

// The sign is added here, so callers pass a discount as a positive number of cents.
QString minusMoney(qint64 cents) { return QString(kMinus) + money(cents); }
// Rounds to the nearest whole number with halves away from zero, so 12.5 is shown as 13. This is
// for display only; the discount itself is not computed from it.
QString wholePercent(double p) { return QString::number(std::llround(p)); }

}  // namespace

CustomerBenefitsPanel::CustomerBenefitsPanel(Container& container, QWidget* parent)
    : ui::Card(parent), _container(container) {
    setObjectName("benefitsPanel");
    setTone(ui::Card::Tone::Neutral);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* avatar = new ui::Pill(QString());
    avatar->setObjectName("avatar");
    avatar->setColors(ColorRole::PrimaryContainer, ColorRole::OnPrimaryContainer);
    avatar->setFixedSize(40, 40);
    auto* avatarLayout = new QHBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    auto* person = new ui::IconView(QStringLiteral("person"), 24);
    person->setColorRole(ColorRole::OnPrimaryContainer);
    avatarLayout->addWidget(person, 0, Qt::AlignCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new ui::Text(QStringLiteral("Beneficios del cliente"), TextRole::TitleMedium);
    title->setWeight(600);
    _customerLine = new ui::Text({}, TextRole::BodyMedium);
    _customerLine->setColorRole(ColorRole::OnSurfaceVariant);
    _customerLine->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(_customerLine);
    _customerButton = new ui::Button(QStringLiteral("person_add"), QStringLiteral("Cliente"), ui::Button::Variant::Text);
    header->addWidget(avatar);
    header->addLayout(texts, 1);
    header->addWidget(_customerButton, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // The click handler cannot await, so detach lets the coroutine run on by itself. The tile
    // actions set in refresh start the same way.
    connect(_customerButton, &QPushButton::clicked, this, [this] { detach(pickCustomer()); });

    auto* tilesHost = new QWidget;
    _tiles = new ui::FlowLayout(tilesHost, 8, 8);
    _tiles->setContentsMargins(0, 0, 0, 0);
    // The order is fixed: refresh addresses these tiles by index, 0 for points, 1 for the coupon,
    // 2 for the gift card and 3 for the senior discount. The coupon starts with an invalid colour
    // because refresh gives it the theme's primary.
    _fixedTiles = {new BenefitButton(QStringLiteral("star"), QStringLiteral("Puntos"), QColor(0xFFB300)),
                   new BenefitButton(QStringLiteral("confirmation_number"), QStringLiteral("Cupón"), QColor()),
                   new BenefitButton(QStringLiteral("card_giftcard"), QStringLiteral("Tarjeta de regalo"), QColor(0x2E7D32)),
                   new BenefitButton(QStringLiteral("elderly"), QStringLiteral("3.ª / 4.ª edad"), QColor(0x7B1FA2))};
    for (BenefitButton* b : std::as_const(_fixedTiles)) _tiles->addWidget(b);
    column->addWidget(tilesHost);

    _demoNote = new ui::Text(
        QStringLiteral("En modo demostración los puntos, cupones y tarjetas se revisan en el servidor."),
        TextRole::BodySmall);
    _demoNote->setColorRole(ColorRole::OnSurfaceVariant);
    _demoNote->setWordWrap(true);
    column->addWidget(_demoNote);

    _discountBox = new QVBoxLayout;
    _discountBox->setSpacing(2);
    column->addLayout(_discountBox);
    // Hidden from the start; refresh shows the card once it is active and the order row has been
    // loaded and exists.
    setVisible(false);
    // The coupon icon holds a concrete colour rather than a colour role, so a theme change has to
    // run refresh again to repaint it.
    ThemeController::onChange(this, [this] { refresh(); });
}

void CustomerBenefitsPanel::setActive(bool active) {
    _active = active;
    refresh();
}

void CustomerBenefitsPanel::setInputs(const QString& orderId, QList<db::OrderItem> items, qint64 coverableCents,
                                      OnPayment onPayment, bool demo) {
    _items = std::move(items);
    _coverable = coverableCents;
    _onPayment = std::move(onPayment);
    _demo = demo;
    // The subscriptions are made once, on the first call, and keep that call's order id. Later
    // calls only replace the items, the amounts, the callback and the demo flag, so repeating the
    // call at each rebuild does not add watchers.
    if (!_watching) {
        _watching = true;
        _orderId = orderId;
        _container.watch(orderRowProvider(_orderId), this, [this](const AsyncValue<std::optional<db::Order>>& v) {
            // An update without a value leaves the last known order in place, so the card does not
            // vanish during a reload. The settings below are kept in the same way.
            if (const auto* o = v.valueOrNull()) _order = *o;
            refresh();
        });
        _container.watch(benefitSettingsProvider, this, [this](const AsyncValue<BenefitSettings>& v) {
            if (const auto* s = v.valueOrNull()) _settings = *s;
            refresh();
        });
        _container.watch(orderDiscountsProvider(_orderId), this, [this](const AsyncValue<QList<AppliedDiscount>>& v) {
            // Unlike the order and the settings, the discounts are emptied when the update carries
            // no value, so the list does not show amounts that are no longer confirmed.
            _discounts = v.valueOrNull() ? *v.valueOrNull() : QList<AppliedDiscount>{};
            refresh();
        });
    }
    refresh();
}

// Until the settings have loaded, a default BenefitSettings stands in, so callers need no check of
// their own.
BenefitSettings CustomerBenefitsPanel::settings() const { return _settings.value_or(BenefitSettings{}); }

// The actions capture the address of this repository and use it across awaits, so it has to
// outlive an action that is still running.
BenefitsRepository& CustomerBenefitsPanel::repo() const { return _container.read(benefitsRepositoryProvider); }

// Fixed tiles are searched first, so a promotion with the same title as one of them is not found
// here. Returns null when no title matches.
BenefitButton* CustomerBenefitsPanel::tile(const QString& title) const {
    for (BenefitButton* b : _fixedTiles + _promotionTiles)
        if (b->title() == title) return b;
    return nullptr;
}

// Rebuilds the visible state from the members and changes none of the business data, so it can be
// called after any change. Without an order it hides the card and stops, leaving the tiles as they
// were.
void CustomerBenefitsPanel::refresh() {
    const bool hasOrder = _order && _order->has_value();
    setVisible(_active && hasOrder);
    if (!hasOrder) return;
    const db::Order& order = **_order;
    const BenefitSettings s = settings();
    // Actions that need the server are off in demo mode as well as while busy. The senior
    // discount, the promotions and the removal of a discount depend on the busy flag alone.
    const bool server = !_busy && !_demo;
    const bool local = !_busy;

    if (order.customerName) {
        QString line = *order.customerName;
        // Points appear only once they are known in this panel. With 120 points at 50 cents each,
        // the amount shown is money(6000).
        if (_points) line += QStringLiteral(" · %1 pts · %2").arg(*_points).arg(money(*_points * s.pointValueCents));
        _customerLine->setText(line);
        _customerButton->setText(QStringLiteral("Cambiar"));
        _customerButton->setIconName(QStringLiteral("swap_horiz"));
    } else {
        _customerLine->setText(QStringLiteral("Sin cliente: agrégalo para que use o gane puntos"));
        _customerButton->setText(QStringLiteral("Cliente"));
        _customerButton->setIconName(QStringLiteral("person_add"));
    }
    _customerButton->setEnabled(server);

    BenefitButton* points = _fixedTiles[0];
    points->setSubtitle(_points ? money(*_points * s.pointValueCents) : QString());
    points->setAction(server ? std::function<void()>([this] { detach(payWithPoints()); }) : std::function<void()>());

    BenefitButton* coupon = _fixedTiles[1];
    QString couponSubtitle;
    // Only the first discount of this kind is shown on the tile; the rows further down list all of
    // them.
    for (const AppliedDiscount& d : std::as_const(_discounts)) {
        if (d.kind == QLatin1String("cupon")) {
            couponSubtitle = minusMoney(d.amountCents);
            break;
        }
    }
    coupon->setSubtitle(couponSubtitle);
    coupon->setAction(server ? std::function<void()>([this] { detach(redeemCoupon()); }) : std::function<void()>());
    _fixedTiles[2]->setAction(server ? std::function<void()>([this] { detach(payWithGiftCard()); })
                                     : std::function<void()>());
    BenefitButton* senior = _fixedTiles[3];
    senior->setSubtitle(QStringLiteral("%1 % / %2 %").arg(wholePercent(s.seniorPercent), wholePercent(s.fourthAgePercent)));
    senior->setAction(local ? std::function<void()>([this] { detach(applySenior()); }) : std::function<void()>());

    // Promotion tiles follow the settings.
    while (_promotionTiles.size() > s.promotions.size()) _promotionTiles.takeLast()->deleteLater();
    while (_promotionTiles.size() < s.promotions.size()) {
        auto* b = new BenefitButton(QStringLiteral("local_bar"), QString(), QColor(0xC62828));
        _tiles->addWidget(b);
        _promotionTiles.append(b);
    }
    for (int i = 0; i < s.promotions.size(); ++i) {
        const PromotionInfo p = s.promotions[i];
        _promotionTiles[i]->setTitle(p.name);
        _promotionTiles[i]->setSubtitle(p.label);
        // The promotion is captured by value because s is a local copy that is gone when the tile
        // is pressed.
        _promotionTiles[i]->setAction(local ? std::function<void()>([this, p] { detach(applyPromotion(p)); })
                                            : std::function<void()>());
    }
    const QColor primary = ThemeController::current().colors.primary;
    // The pointer is used directly, so the coupon tile must keep an IconView among its children.
    coupon->findChild<ui::IconView*>()->setColor(primary);

    _demoNote->setVisible(_demo);

    // The rows are rebuilt each time. A click on a row's remove button leads through run back to
    // this loop while that button is still emitting its signal, so the rows are hidden at once and
    // deleted later; a direct delete would destroy the sender inside its own signal.
    for (QWidget* row : std::as_const(_discountRows)) {
        row->hide();
        row->deleteLater();
    }
    _discountRows.clear();
    for (const AppliedDiscount& d : std::as_const(_discounts)) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* icon = new ui::IconView(QStringLiteral("local_offer"), 20);
        icon->setColorRole(ColorRole::Primary);
        auto* label = new ui::Text(d.label + (d.beneficiaryName ? QStringLiteral(" · ") + *d.beneficiaryName : QString()),
                                   TextRole::BodyMedium);
        label->setWordWrap(true);
        auto* amount = new ui::Text(minusMoney(d.amountCents), TextRole::BodyMedium);
        amount->setWeight(700);
        auto* remove = new ui::IconButton(QStringLiteral("close"), QStringLiteral("Quitar descuento"));
        remove->setEnabled(local);
        // Copied out so that the click handler does not refer to the loop's discount, whose list
        // is replaced at the next update.
        const QString id = d.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { detach(removeDiscount(id)); });
        layout->addWidget(icon);
        layout->addWidget(label, 1);
        layout->addWidget(amount);
        layout->addWidget(remove);
        _discountBox->addWidget(row);
        row->show();
        _discountRows.append(row);
    }
}

void CustomerBenefitsPanel::toast(const QString& text) {
    if (auto* bar = ui::MessageBar::of(this)) bar->showText(text);
}

// The flag is not a counter, so an action must not call run itself: the inner call would clear
// _busy while the outer one is still working. The action is held as a parameter in this
// coroutine's frame, which keeps its captures alive until the await ends.
QCoro::Task<void> CustomerBenefitsPanel::run(std::function<QCoro::Task<void>()> action) {
    _busy = true;
    refresh();
    ui::StillShown shown(this);
    std::optional<QString> message;
    try {
        co_await action();
    } catch (const BenefitsException& e) {
        message = e.message();
    } catch (const JsonTypeError&) {
        // A server answer of the wrong shape gets one general text, since the exception's own text
        // is meant for developers and is in English.
        message = kUnreadable;
    } catch (...) {
        // An unexpected error still goes to the caller, but the busy state is lifted first so that
        // the tiles work again.
        if (shown) {
            _busy = false;
            refresh();
        }
        throw;
    }
    // The await may outlast the card on screen, so the members are not touched before this check.
    if (!shown) co_return;
    if (message) toast(*message);
    _busy = false;
    refresh();
}

// The dialog is awaited outside run, so the card is not marked busy while the user is still
// choosing. The new name is not set here; it appears when the watched order row changes.
QCoro::Task<void> CustomerBenefitsPanel::pickCustomer() {
    ui::StillShown shown(this);
    const std::optional<PickedCustomer> picked = co_await CustomerDialog::ask(this, repo());
    if (!picked || !shown) co_return;
    QPointer<CustomerBenefitsPanel> self(this);
    co_await run([self, picked, orderId = _orderId, repo = &repo()]() -> QCoro::Task<void> {
        // The outer lambda only forwards its captures to a lambda without captures. Parameters of
        // a coroutine are copied into its frame, while captures stay in the closure object, so the
        // inner coroutine does not depend on how long the closure lives. The other actions follow
        // this pattern.
        return [](QPointer<CustomerBenefitsPanel> self, PickedCustomer c, QString orderId,
                  BenefitsRepository* repo) -> QCoro::Task<void> {
            co_await repo->setCustomer(orderId, c.id, c.name, c.phone);
            // Set only after the order has been written, so a failed write keeps the previous
            // points. A customer still to be created brings 0.
            if (self) self->_points = c.points;
        }(self, *picked, orderId, repo);
    });
}

QCoro::Task<void> CustomerBenefitsPanel::payWithPoints() {
    if (!_order || !_order->has_value()) co_return;
    // Works on a copy, because the watcher can replace _order during the awaits below.
    const db::Order order = **_order;
    if (!order.customerId && !order.customerName) {
        // Without a customer this press only picks one. The payment does not continue by itself;
        // the tile has to be pressed again.
        co_await pickCustomer();
        co_return;
    }
    ui::StillShown shown(this);
    if (!_points) {
        QPointer<CustomerBenefitsPanel> self(this);
        co_await run([self, order, repo = &repo()]() -> QCoro::Task<void> {
            return [](QPointer<CustomerBenefitsPanel> self, db::Order order,
                      BenefitsRepository* repo) -> QCoro::Task<void> {
                // The search goes by name, which several customers can share, so the match is made
                // by id. If no id matches, or the order has none, the points become 0 and the
                // message about having no points follows.
                const Json answer = co_await repo->findCustomers(order.customerName.value_or(QString()));
                if (!answer.is_object()) throw JsonTypeError("answer is not an object");
                qint64 points = 0;
                for (const Json& c : json::requireArray(answer, "customers")) {
                    const FoundCustomer found = FoundCustomer::fromJson(c);
                    if (order.customerId && found.id == *order.customerId) {
                        points = found.points;
                        break;
                    }
                }
                if (self) self->_points = points;
            }(self, order, repo);
        });
    }
    // The points are still unknown if the lookup failed; run has already shown the reason, so this
    // ends without a second message.
    if (!shown || !_points) co_return;
    const BenefitSettings s = settings();
    const QString name = order.customerName.value_or(QString());
    const qint64 value = *_points * s.pointValueCents;
    // This also covers a point value of 0, which would otherwise be a divisor further down.
    if (value <= 0) {
        toast(QStringLiteral("%1 todavía no tiene puntos.").arg(name));
        co_return;
    }
    const qint64 covered = std::min(value, _coverable);
    if (covered <= 0) {
        toast(QStringLiteral("No falta nada por cubrir."));
        co_return;
    }
    // Rounds up to whole points. With 120 points at 50 cents the value is 6000; if 4510 is left to
    // cover, (4510 + 49) / 50 gives 91 points. As covered is at most value, the result cannot
    // exceed the points held.
    const qint64 used = (covered + s.pointValueCents - 1) / s.pointValueCents;
    auto* dialog = new ui::Dialog(QStringLiteral("Pagar con puntos de %1").arg(name));
    dialog->setObjectName("pointsDialog");
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* star = new ui::IconView(QStringLiteral("star"), 32);
    star->setColor(QColor(0xFFB300));
    auto* text = new ui::Text(QStringLiteral("Tiene %1 puntos (%2).\nSe usarán %3 puntos para cubrir %4.")
                                  .arg(*_points)
                                  .arg(money(value))
                                  .arg(used)
                                  .arg(money(covered)),
                              TextRole::BodyMedium);
    text->setWordWrap(true);
    row->addWidget(star, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Cancelar"), false);
    dialog->addAction(QStringLiteral("Usar puntos"), true, ui::Button::Variant::Filled);
    const QVariant answer = co_await dialog->exec(this);
    // Closing without an answer and pressing cancel both end here, with no payment.
    if (!shown || !answer.isValid() || !answer.toBool()) co_return;
    // Only the cents are handed over; the number of points was needed just for the dialog text.
    // There is no code to pass, unlike with a gift card.
    if (_onPayment) _onPayment(QStringLiteral("puntos"), covered, std::nullopt);
}

QCoro::Task<void> CustomerBenefitsPanel::redeemCoupon() {
    ui::StillShown shown(this);
    const std::optional<QString> code = co_await CodeDialog::ask(this, QStringLiteral("confirmation_number"),
                                                                 QStringLiteral("Código del cupón"), QStringLiteral("Cupón"));
    if (!shown || !code || code->isEmpty()) co_return;
    QPointer<CustomerBenefitsPanel> self(this);
    // The coupon is applied to every line the order has at this moment. The ids are collected
    // before the await, since a later setInputs can replace _items.
    QStringList ids;
    for (const db::OrderItem& i : std::as_const(_items)) ids << i.id;
    co_await run([self, code = *code, ids, orderId = _orderId, repo = &repo()]() -> QCoro::Task<void> {
        return [](QPointer<CustomerBenefitsPanel> self, QString code, QStringList ids, QString orderId,
                  BenefitsRepository* repo) -> QCoro::Task<void> {
            const Json answer = co_await repo->coupon(code);
            if (!answer.is_object()) throw JsonTypeError("answer is not an object");
            // A refused coupon is thrown as a BenefitsException so that run shows the server's
            // text, or the default one if there is none. It leaves before applyPromotion, so the
            // order is unchanged.
            if (!json::requireBool(answer, "usable")) {
                throw BenefitsException(json::optString(answer, "message").value_or(QStringLiteral("Ese cupón no se puede usar.")));
            }
            // The answer that confirms the coupon also describes its promotion, so a coupon is
            // applied by the same call as a promotion tile.
            const PromotionInfo promotion = PromotionInfo::fromJson(answer);
            const AppliedDiscount d = co_await repo->applyPromotion(orderId, promotion, ids);
            // Both arguments go into one arg call, so a percent sign followed by a digit inside
            // the label is not taken for a placeholder.
            if (self) self->toast(QStringLiteral("%1: %2").arg(d.label, minusMoney(d.amountCents)));
        }(self, code, ids, orderId, repo);
    });
}

QCoro::Task<void> CustomerBenefitsPanel::payWithGiftCard() {
    ui::StillShown shown(this);
    const std::optional<QString> code =
        co_await CodeDialog::ask(this, QStringLiteral("card_giftcard"), QStringLiteral("Código de la tarjeta (GC-…)"),
                                 QStringLiteral("Tarjeta de regalo"));
    if (!shown || !code || code->isEmpty()) co_return;
    QPointer<CustomerBenefitsPanel> self(this);
    co_await run([self, code = *code, repo = &repo()]() -> QCoro::Task<void> {
        return [](QPointer<CustomerBenefitsPanel> self, QString code, BenefitsRepository* repo) -> QCoro::Task<void> {
            const Json answer = co_await repo->giftCard(code);
            if (!answer.is_object()) throw JsonTypeError("answer is not an object");
            if (!json::requireBool(answer, "usable")) {
                throw BenefitsException(
                    json::optString(answer, "message").value_or(QStringLiteral("Esa tarjeta no se puede usar.")));
            }
            const qint64 balance = json::requireInt(answer, "balance_cents");
            const QString cardCode = json::requireString(answer, "code");
            if (balance < 1) throw BenefitsException(QStringLiteral("La tarjeta no tiene saldo."));
            if (!self) co_return;
            // The amount to cover is read after the server has answered, so it reflects the latest
            // setInputs. A balance of 10000 with 7350 left to cover gives a payment of 7350.
            const qint64 covered = std::min(balance, self->_coverable);
            if (covered < 1) throw BenefitsException(QStringLiteral("No falta nada por cubrir."));
            // The code passed on is the one from the server's answer, not the text as typed.
            if (self->_onPayment) self->_onPayment(QStringLiteral("tarjeta_regalo"), covered, cardCode);
            // Checked again because the callback runs checkout code, which may have destroyed this
            // panel.
            if (self)
                self->toast(QStringLiteral("Tarjeta %1: saldo %2, se usan %3.").arg(cardCode, money(balance), money(covered)));
        }(self, code, repo);
    });
}

QCoro::Task<void> CustomerBenefitsPanel::applySenior() {
    ui::StillShown shown(this);
    // The dialog returns the person's data, the age group and the chosen line ids, so this
    // discount can cover part of the order, unlike a coupon or promotion, which takes all lines.
    const std::optional<SeniorInput> input = co_await SeniorDialog::ask(this, _items, settings());
    if (!shown || !input) co_return;
    QPointer<CustomerBenefitsPanel> self(this);
    co_await run([self, in = *input, orderId = _orderId, repo = &repo()]() -> QCoro::Task<void> {
        return [](QPointer<CustomerBenefitsPanel> self, SeniorInput in, QString orderId,
                  BenefitsRepository* repo) -> QCoro::Task<void> {
            const AppliedDiscount d =
                co_await repo->applySenior(orderId, in.fullName, in.identityNumber, in.fourthAge, in.lineIds);
            if (self) self->toast(QStringLiteral("%1 para %2: %3").arg(d.label, in.fullName, minusMoney(d.amountCents)));
        }(self, in, orderId, repo);
    });
}

// Taken by value because run calls refresh at once, which replaces the tile's action together with
// the promotion captured in it.
QCoro::Task<void> CustomerBenefitsPanel::applyPromotion(PromotionInfo promotion) {
    QPointer<CustomerBenefitsPanel> self(this);
    QStringList ids;
    for (const db::OrderItem& i : std::as_const(_items)) ids << i.id;
    co_await run([self, promotion, ids, orderId = _orderId, repo = &repo()]() -> QCoro::Task<void> {
        return [](QPointer<CustomerBenefitsPanel> self, PromotionInfo p, QStringList ids, QString orderId,
                  BenefitsRepository* repo) -> QCoro::Task<void> {
            const AppliedDiscount d = co_await repo->applyPromotion(orderId, p, ids);
            if (self) self->toast(QStringLiteral("%1: %2").arg(p.name, minusMoney(d.amountCents)));
        }(self, promotion, ids, orderId, repo);
    });
}

// The id is taken by value since the row whose button supplied it is discarded by the first
// refresh in run. The row disappears for good when the watched discount list no longer contains
// it.
QCoro::Task<void> CustomerBenefitsPanel::removeDiscount(QString discountId) {
    co_await run([orderId = _orderId, discountId, repo = &repo()]() -> QCoro::Task<void> {
        return repo->removeDiscount(orderId, discountId);
    });
}

}  // namespace qv
