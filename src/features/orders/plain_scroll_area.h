#pragma once

#include <QScrollArea>

namespace qv {

// A vertical scroll area that draws nothing of its own (it shows the surface it sits on) and
// asks for its content's height up to `maxHeight`, so sheets and dialogs size to what they list.
class PlainScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PlainScrollArea(QWidget* content, int maxHeight = QWIDGETSIZE_MAX, QWidget* parent = nullptr);

    void setMaxContentHeight(int height);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _maxHeight;
};

}  // namespace qv
