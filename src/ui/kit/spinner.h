#pragma once

#include <QTimer>
#include <QWidget>

namespace qv::ui {

// An indeterminate circular progress indicator in the primary colour. Animates only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 40, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _size;
    int _angle = 0;
    QTimer _timer;
};

}  // namespace qv::ui
