#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace qv::ui {
class Button;
class TextField;
}  // namespace qv::ui

namespace qv {

// The closed till: the starting float and "Abrir caja".
class OpenCashForm : public QWidget {
    Q_OBJECT
public:
    // `open` opens the session for a float in cents; a CashierException shows under the field.
    using Open = std::function<QCoro::Task<void>(qint64)>;
    explicit OpenCashForm(Open open, QWidget* parent = nullptr);

    ui::TextField* floatField() const { return _field; }
    ui::Button* openButton() const { return _button; }

private:
    QCoro::Task<void> submit();

    Open _open;
    ui::TextField* _field;
    ui::Button* _button;
    bool _busy = false;
};

}  // namespace qv
