#pragma once

#include <QScrollArea>
#include <QWidget>

namespace qv {

// `content` in a vertical scroll area for a dialog with long forms: at most `maxHeight` tall before
// it scrolls, shorter when the window is, and clear, so the dialog's own colour shows through.
QScrollArea* dialogScroll(QWidget* content, int maxHeight);

}  // namespace qv
