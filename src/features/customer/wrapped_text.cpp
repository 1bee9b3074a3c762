/*
 * Builds a word-wrapping text without a parent, so the caller must place it in one.
 */
#include "features/customer/wrapped_text.h"

namespace qv::customer {

ui::Text* wrappedText(const QString& value, TextRole role, std::optional<ColorRole> color) {
    auto* t = new ui::Text(value, role);
    t->setWordWrap(true);
    if (color) t->setColorRole(*color);
    return t;
}

}  // namespace qv::customer
