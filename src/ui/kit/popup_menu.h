#pragma once

class QMenu;
class QWidget;

namespace qv::ui {

// Opens `menu` under `anchor` and inside the anchor's window: against the anchor's right end
// when it would pass the window's right edge, above the anchor when it would pass the bottom.
// A menu cut by the window's edge hides the entries the user came for.
void popupMenu(QMenu* menu, QWidget* anchor);

}  // namespace qv::ui
