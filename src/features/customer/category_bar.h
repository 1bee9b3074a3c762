#pragma once

#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace qv::customer {

// The menu's pinned row of category chips: it scrolls sideways, covers what passes under it
// and lifts itself (a shadow line) while content scrolls under it.
class CategoryBar : public QWidget {
    Q_OBJECT
public:
    explicit CategoryBar(QWidget* parent = nullptr);

    // Appends a chip (or any widget) to the row.
    void addChip(QWidget* chip);
    void setSideMargin(int margin);
    void setLifted(bool lifted);
    bool lifted() const { return _lifted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* _row;
    QHBoxLayout* _chips;
    QScrollArea* _scroll;
    bool _lifted = false;
};

}  // namespace qv::customer
