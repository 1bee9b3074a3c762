#pragma once

#include <QWidget>

namespace qv::ui {

// A one-pixel line in the theme's divider colour.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation _orientation;
};

}  // namespace qv::ui
