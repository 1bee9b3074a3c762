#pragma once

#include <QAbstractButton>

namespace qv::ui {

// A Material switch (52 x 32): a track with a thumb that moves right when on.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv::ui
