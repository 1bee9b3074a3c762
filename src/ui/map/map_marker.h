#pragma once

#include <QString>

namespace qv::ui {

// A point drawn over the map: a pin whose tip stands on the point, or a round badge centred on
// it. Colours come from the theme (pin: error; badge: primary with a white ring).
struct MapMarker {
    enum class Style { Pin, Badge };
    double latitude = 0;
    double longitude = 0;
    Style style = Style::Pin;
    QString tooltip;
    QString iconName;  // the badge's icon; the pin is always the location pin

    // Finite, latitude within ±90 and longitude within ±180.
    bool isValid() const;
};

}  // namespace qv::ui
