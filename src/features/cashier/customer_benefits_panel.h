#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/applied_discount.h"
#include "core/data/repositories/benefit_settings.h"
#include "core/data/repositories/benefits_repository.h"
#include "core/di/container.h"
#include "ui/kit/card.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace qv::ui {
class Button;
class FlowLayout;
class Text;
}  // namespace qv::ui

namespace qv {

class BenefitButton;

// The checkout's customer benefits: the order's customer and points, coupons, gift cards, the
// legal senior discounts, the branch's promotions and the discounts applied. Discounts are
// written to the order; points and gift cards come back to the checkout as payment lines.
class CustomerBenefitsPanel : public ui::Card {
    Q_OBJECT
public:
    // Method type ("puntos", "tarjeta_regalo"), cents, and the gift card's code.
    using OnPayment = std::function<void(const QString&, qint64, const std::optional<QString>&)>;

    explicit CustomerBenefitsPanel(Container& container, QWidget* parent = nullptr);

    // Called by the checkout at each of its rebuilds; the order id does not change.
    void setInputs(const QString& orderId, QList<db::OrderItem> items, qint64 coverableCents, OnPayment onPayment,
                   bool demo);

    // The checkout shows the panel only while lines are being charged; it also stays hidden while
    // the order is not on this terminal.
    void setActive(bool active);

    bool isBusy() const { return _busy; }
    std::optional<qint64> points() const { return _points; }
    ui::Button* customerButton() const { return _customerButton; }
    ui::Text* customerLine() const { return _customerLine; }
    BenefitButton* tile(const QString& title) const;
    QList<QWidget*> discountRows() const { return _discountRows; }
    ui::Text* demoNote() const { return _demoNote; }

    QCoro::Task<void> pickCustomer();
    QCoro::Task<void> payWithPoints();
    QCoro::Task<void> redeemCoupon();
    QCoro::Task<void> payWithGiftCard();
    QCoro::Task<void> applySenior();
    QCoro::Task<void> applyPromotion(PromotionInfo promotion);
    QCoro::Task<void> removeDiscount(QString discountId);

private:
    void refresh();
    // One panel action under the busy flag; a BenefitsException or an unreadable server answer
    // becomes a message, anything else is passed on.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    void toast(const QString& text);
    BenefitsRepository& repo() const;
    BenefitSettings settings() const;

    Container& _container;
    QString _orderId;
    QList<db::OrderItem> _items;
    qint64 _coverable = 0;
    OnPayment _onPayment;
    bool _demo = false;
    bool _watching = false;
    bool _busy = false;
    bool _active = false;
    std::optional<qint64> _points;
    std::optional<std::optional<db::Order>> _order;  // outer: loaded
    std::optional<BenefitSettings> _settings;
    QList<AppliedDiscount> _discounts;

    ui::Text* _customerLine;
    ui::Button* _customerButton;
    ui::FlowLayout* _tiles;
    QList<BenefitButton*> _fixedTiles;
    QList<BenefitButton*> _promotionTiles;
    ui::Text* _demoNote;
    QVBoxLayout* _discountBox;
    QList<QWidget*> _discountRows;
};

}  // namespace qv
