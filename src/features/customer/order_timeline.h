#pragma once

#include "core/customer/customer_order.h"

#include <QWidget>

namespace qv::customer {

// The steps of an order, the current one highlighted; one line when it was cancelled.
class OrderTimeline : public QWidget {
    Q_OBJECT
public:
    explicit OrderTimeline(const CustomerOrder& order, QWidget* parent = nullptr);
};

}  // namespace qv::customer
