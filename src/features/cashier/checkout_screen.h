#pragma once

#include "core/data/repositories/session.h"
#include "core/di/container.h"
#include "features/cashier/checkout_charge.h"
#include "features/cashier/checkout_model.h"
#include "ui/kit/chip.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>

class QBoxLayout;
class QLayout;
class QScrollArea;
class QVBoxLayout;

namespace qv::ui {
class Button;
class Chip;
class FlowLayout;
class IconButton;
class SegmentedButton;
class StateView;
class Text;
class TextField;
}  // namespace qv::ui

namespace qv {

class CustomerBenefitsPanel;
class PaymentLineEditor;

// Charges one order, whole or one diner at a time: the lines, the diners, the tip, the payment
// lines, the customer's benefits and the invoice name. Closes itself once the order is paid.
// On a wide window the bill (lines, benefits, invoice name, tip) is one column and the payments
// another, whose totals and "Cobrar" are pinned under the payments alone, so no payment field
// ever lies under them.
class CheckoutScreen : public ui::Page {
    Q_OBJECT
public:
    CheckoutScreen(Container& container, QString orderId, QString cashSessionId, Session session, QString title,
                   QWidget* parent = nullptr);
    ~CheckoutScreen() override;

    const CheckoutModel& model() const { return _model; }
    bool isBusy() const { return _busy; }

    // For tests and the screenshots: the controls as shown.
    ui::StateView* stateView() const { return _state; }
    ui::SegmentedButton* modeSelector() const { return _mode; }
    ui::IconButton* fewerDinersButton() const { return _minus; }
    ui::IconButton* moreDinersButton() const { return _plus; }
    ui::Chip* dinerChip(int diner) const { return _dinerChips->find(diner); }
    QWidget* itemRow(const QString& lineId) const { return _itemRows->find(lineId); }
    ui::Chip* tipChip(int index) const { return _tipChips->find(index); }
    ui::Chip* customTipChip() const { return _customTipChip; }
    ui::TextField* customTipField() const { return _customTip; }
    ui::TextField* nameField() const { return _name; }
    ui::TextField* rtnField() const { return _rtn; }
    ui::Button* equalPartsButton() const { return _equalParts; }
    ui::Button* otherPaymentButton() const { return _otherPayment; }
    PaymentLineEditor* lineEditor(int index) const;
    QWidget* totals() const { return _totals; }
    // The scrolling list of the bill, and the one of the payments above the pinned footer.
    QScrollArea* billList() const { return _scroll; }
    QScrollArea* paymentList() const { return _payScroll; }
    ui::Text* errorLabel() const { return _error; }
    ui::Text* emptyLabel() const { return _empty; }
    ui::Button* chargeButton() const { return _charge; }
    CustomerBenefitsPanel* benefitsPanel() const { return _benefits; }

    QCoro::Task<void> splitEqually();
    QCoro::Task<void> charge();
    void addBenefitPayment(const QString& methodType, qint64 cents, const std::optional<QString>& reference);

private:
    void build();
    QWidget* buildDiners();
    QLayout* buildInvoiceFields();
    QWidget* buildTips();
    QWidget* buildPayments();
    QWidget* buildFooter();
    void resizeEvent(QResizeEvent* event) override;
    // Side by side on a wide window, one above the other on a narrow one.
    void applyLayout();
    // The list `w` scrolls in.
    QScrollArea* listOf(QWidget* w) const;
    // Scrolls the list so `w` (the whole field it belongs to) is seen above the footer.
    void bringIntoView(QWidget* w);
    QWidget* fieldOf(QWidget* w) const;
    void refresh();
    // After the cashier changed something the charge depends on.
    void edited();
    void refreshDiners();
    void refreshItems();
    void refreshTips();
    void refreshLines();
    void refreshTotals();
    QCoro::Task<void> showResult(ChargeOutcome outcome);

    Container& _container;
    QString _orderId;
    QString _cashSessionId;
    Session _session;
    CheckoutModel _model;
    bool _itemsLoaded = false;
    bool _methodsLoaded = false;
    bool _itemsFailed = false;
    bool _methodsFailed = false;
    bool _busy = false;

    ui::StateView* _state;
    QBoxLayout* _panes;
    QScrollArea* _scroll;
    QScrollArea* _payScroll;
    QWidget* _payPane;
    // A payment line just added, kept in view until the list has room for it.
    QPointer<QWidget> _revealing;
    QMetaObject::Connection _focusWatch;
    ui::SegmentedButton* _mode;
    QWidget* _dinerBox;
    ui::IconButton* _minus;
    ui::IconButton* _plus;
    ui::Text* _dinerCount;
    std::unique_ptr<ui::KeyedChildren<int, ui::Chip>> _dinerChips;
    std::unique_ptr<ui::KeyedChildren<QString, QWidget>> _itemRows;
    CustomerBenefitsPanel* _benefits;
    ui::Text* _empty;
    QWidget* _billExtras;
    ui::TextField* _name;
    ui::TextField* _rtn;
    std::unique_ptr<ui::KeyedChildren<int, ui::Chip>> _tipChips;
    ui::Chip* _customTipChip;
    ui::TextField* _customTip;
    ui::Button* _equalParts;
    ui::Button* _otherPayment;
    std::unique_ptr<ui::KeyedChildren<int, PaymentLineEditor>> _editors;
    QWidget* _footer;
    QWidget* _totals;
    ui::Text* _error;
    ui::Button* _charge;
};

}  // namespace qv
