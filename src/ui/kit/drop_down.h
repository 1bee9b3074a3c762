#pragma once

#include <QComboBox>

namespace qv::ui {

// A drop-down in the look of the kit's text fields: the chosen text at the start, the arrow at
// the end. It is never narrower than its longest choice beside the arrow, so no choice is cut.
class DropDown : public QComboBox {
    Q_OBJECT
public:
    explicit DropDown(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Opens the list with every choice whole, each row as tall as the box.
    void showPopup() override;

    // Where the chosen text is drawn and where the arrow is, in the widget's coordinates.
    QRect textRect() const;
    QRect arrowRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTextFont();
};

}  // namespace qv::ui
