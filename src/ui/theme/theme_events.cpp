#include "ui/theme/theme_events.h"

namespace qv {

ThemeEvents& ThemeEvents::instance() {
    static ThemeEvents* events = new ThemeEvents;  // never deleted: outlives every widget
    return *events;
}

}  // namespace qv
