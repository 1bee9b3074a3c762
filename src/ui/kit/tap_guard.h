#pragma once

#include <QString>

class QMouseEvent;
class QWidget;

namespace qv::ui {

// The second tap of a double tap must not land on what the first one made appear: "Empezar"
// turning into a full-width "Todo listo", "Marcar entrada" into "Marcar salida". For a short
// moment after a press, a press inside the pressed widget's place is refused when something
// else stands there now (another widget, or the same button with another text). A widget that
// appeared because data arrived, with no press there, takes its first tap.
class TapGuard {
public:
    static constexpr int guardMs = 400;

    // Called by the kit's tappable widgets on every press; `face` is what the widget shows
    // (its text). False: the press is the tail of a double tap on something else and must be
    // dropped. True: the press counts and becomes the one later presses are measured against.
    static bool admits(const QWidget* target, const QString& face, const QMouseEvent* press);
};

}  // namespace qv::ui
