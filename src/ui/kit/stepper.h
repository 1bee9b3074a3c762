#pragma once

#include <QWidget>

namespace qv::ui {

class IconButton;
class Text;

// A whole number between a minimum and a maximum with minus and plus buttons (each disabled at
// its end).
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(int minimum, int maximum, int value, QWidget* parent = nullptr);

    int value() const { return _value; }
    void setValue(int value);
    void setRange(int minimum, int maximum);
    void setTooltips(const QString& minus, const QString& plus);
    IconButton* minusButton() const { return _minus; }
    IconButton* plusButton() const { return _plus; }

signals:
    void valueChanged(int value);

private:
    void refresh();

    int _min, _max, _value;
    IconButton* _minus;
    IconButton* _plus;
    Text* _label;
};

}  // namespace qv::ui
