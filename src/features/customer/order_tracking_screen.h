#pragma once

#include "core/customer/customer_order.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <optional>

namespace qv {
class Container;
}

namespace qv::customer {

// Follows one order live: asks the server for it every period until it is paid or cancelled.
class OrderTrackingScreen : public ui::Page {
    Q_OBJECT
public:
    OrderTrackingScreen(Container& container, QString orderId, std::optional<CustomerOrder> known,
                        std::chrono::milliseconds period, QWidget* parent = nullptr);

    const std::optional<CustomerOrder>& order() const { return _order; }
    QString errorText() const { return _error.value_or(QString()); }
    bool polling() const { return _timer.isActive(); }
    // Every text shown on the page, for tests.
    QStringList texts() const;

    QCoro::Task<void> load();

private:
    void _show();

    Container& _container;
    QString _orderId;
    std::optional<CustomerOrder> _order;
    std::optional<QString> _error;
    QTimer _timer;
    QWidget* _content = nullptr;  // the scroll area's page, kept across polls with its scroll position
    QWidget* _drawn = nullptr;    // what the last poll drew inside it
    QMetaObject::Connection _keepPlace;  // puts the reader's place back once the new page is laid out
    std::optional<int> _placeToKeep;     // the place it waits to put back
};

}  // namespace qv::customer
