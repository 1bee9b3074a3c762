#pragma once

#include "core/customer/customer_checkout.h"
#include "ui/kit/page.h"

#include <QCoroTask>

#include <optional>

class QComboBox;
class QVBoxLayout;

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Text;
class TextField;
}

namespace qv::customer {

// Turns the cart into an order: how it is received, when, the coupon, the totals, and sending.
// The rules live in CustomerCheckout; this screen fills its inputs and shows its results.
class CustomerCheckoutScreen : public ui::Page {
    Q_OBJECT
public:
    CustomerCheckoutScreen(Container& container, CustomerConfig config, QWidget* parent = nullptr);

    const CustomerCheckout& checkout() const { return _co; }
    // Setters that act as the screen's controls do.
    void chooseChannel(const QString& channel);
    void chooseZone(qint64 zoneId);
    void chooseScheduling(bool scheduling);
    void chooseTomorrow(bool tomorrow);
    void chooseTime(const QDateTime& time);
    void removeLine(int index);
    void forgetPosition();

    ui::TextField* noteField() const { return _note; }
    ui::TextField* addressField() const { return _address; }
    ui::TextField* referenceField() const { return _reference; }
    ui::TextField* couponField() const { return _coupon; }
    ui::Button* mainButton() const { return _main; }
    ui::Button* locationButton() const { return _location; }
    QComboBox* timePicker() const { return _time; }
    QString errorText() const { return _error.value_or(QString()); }
    QString couponError() const { return _couponError.value_or(QString()); }
    // The texts of the summary rows, "label|value", top to bottom.
    QStringList summary() const { return _summaryRows; }
    // Every text shown on the page, for tests.
    QStringList texts() const;

    QCoro::Task<void> applyCoupon(std::optional<QString> code = std::nullopt);
    void removeCoupon();
    QCoro::Task<void> shareLocation();
    QCoro::Task<void> send();

private:
    void _rebuild();
    QCoro::Task<void> _recheckCoupon();
    QWidget* _lines();
    QWidget* _receive();
    QWidget* _whenPicker();
    QWidget* _couponBox();
    QWidget* _summaryCard();

    Container& _container;
    CustomerCheckout _co;
    QWidget* _content;
    QVBoxLayout* _column;
    ui::TextField* _note;
    ui::TextField* _address;
    ui::TextField* _reference;
    ui::TextField* _coupon;
    ui::Button* _main = nullptr;
    ui::Button* _location = nullptr;
    QComboBox* _time = nullptr;
    bool _locating = false;
    bool _sending = false;
    bool _checkingCoupon = false;
    std::optional<QString> _error;
    std::optional<QString> _couponError;
    QStringList _summaryRows;
};

}  // namespace qv::customer
