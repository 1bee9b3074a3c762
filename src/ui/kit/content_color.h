#pragma once

#include <QColor>

class QWidget;

namespace qv::ui {

// The text and icon colour a container gives to what it holds (a card's tone, a coloured strip).
// Style sheets switch off Qt's palette inheritance, so kit texts and icons without a colour of
// their own look it up here: the nearest ancestor that set one, else the theme's onSurface.
class ContentColor {
public:
    static QColor of(const QWidget* widget);
    // Sets `container`'s colour and refreshes the kit texts and icons inside it.
    static void set(QWidget* container, const QColor& color);
};

}  // namespace qv::ui
