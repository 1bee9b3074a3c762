#pragma once

#include "ui/kit/icon_button.h"

namespace qv::customer {

// A round icon button on a filled circle in the primary colour (the dish card's add button).
class FilledIconButton : public ui::IconButton {
    Q_OBJECT
public:
    FilledIconButton(const QString& iconName, const QString& tooltip, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
};

}  // namespace qv::customer
