/*
 * Keeps a number within its range and mirrors it in a label between two buttons. Both buttons go
 * through setValue(), so clicks and calls from code share the clamping and the signal. refresh()
 * derives the label and the buttons' enabled state from the value and range, and runs before
 * valueChanged() so that handlers see an up-to-date widget.
 */
#include "ui/kit/stepper.h"

#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>

#include <algorithm>

namespace qv::ui {

// The minimum must not exceed the maximum, as std::clamp requires; the same holds for setRange().
// An initial value outside the range is clamped without a signal.
Stepper::Stepper(int minimum, int maximum, int value, QWidget* parent)
    : QWidget(parent), _min(minimum), _max(maximum), _value(std::clamp(value, minimum, maximum)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _minus = new IconButton(QStringLiteral("remove"), {}, this);
    _plus = new IconButton(QStringLiteral("add"), {}, this);
    _label = new Text({}, TextRole::TitleMedium, this);
    _label->setAlignment(Qt::AlignCenter);
    _label->setMinimumWidth(32);
    row->addWidget(_minus);
    row->addWidget(_label);
    row->addWidget(_plus);
    connect(_minus, &QToolButton::clicked, this, [this] { setValue(_value - 1); });
    connect(_plus, &QToolButton::clicked, this, [this] { setValue(_value + 1); });
    refresh();
}

void Stepper::setValue(int value) {
    value = std::clamp(value, _min, _max);
    // Compared after clamping, so asking for 12 when already at a maximum of 10 emits nothing.
    if (value == _value) return;
    _value = value;
    refresh();
    emit valueChanged(_value);
}

void Stepper::setRange(int minimum, int maximum) {
    _min = minimum;
    _max = maximum;
    const int clamped = std::clamp(_value, _min, _max);
    if (clamped != _value) {
        _value = clamped;
        refresh();
        emit valueChanged(_value);
    } else {
        // The buttons depend on the range too: at value 3, going from 1..5 to 1..3 must disable
        // plus even though the value stays.
        refresh();
    }
}

void Stepper::setTooltips(const QString& minus, const QString& plus) {
    _minus->setToolTip(minus);
    // The buttons show only an icon, so the tooltip text also serves as their name for screen
    // readers.
    _minus->setAccessibleName(minus);
    _plus->setToolTip(plus);
    _plus->setAccessibleName(plus);
}

void Stepper::refresh() {
    _label->setText(QString::number(_value));
    _minus->setEnabled(_value > _min);
    _plus->setEnabled(_value < _max);
}

}  // namespace qv::ui
