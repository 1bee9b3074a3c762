#pragma once

class QWidget;

namespace qv::ui {

// Paints the filled box of the kit's text fields over all of `box`: border in outlineVariant,
// primary and thicker with focus, error colour with an error.
void paintFieldBox(QWidget* box, bool focused, bool error);

}  // namespace qv::ui
