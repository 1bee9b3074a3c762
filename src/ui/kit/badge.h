#pragma once

#include "ui/kit/pill.h"

namespace qv::ui {

// A count or short word on the theme's badge colours.
class Badge : public Pill {
    Q_OBJECT
public:
    explicit Badge(const QString& text = {}, QWidget* parent = nullptr);
};

}  // namespace qv::ui
