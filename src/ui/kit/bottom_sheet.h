#pragma once

#include "ui/kit/overlay_panel.h"

class QVBoxLayout;

namespace qv::ui {

// A modal bottom sheet: anchored to the bottom of the window, top corners radius 28, a drag
// handle on top, over a scrim. Awaited like a dialog.
class BottomSheet : public OverlayPanel {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* parent = nullptr);

    // Takes ownership; replaces the content.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    void setMaxWidth(int width) { _maxWidth = width; relayout(); }

protected:
    void placeIn(const QRect& area) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    int _maxWidth = 640;
};

}  // namespace qv::ui
