#pragma once

#include <QStringList>
#include <QWidget>

namespace qv::ui {

// Two or more segments of which exactly one is chosen ("Toda la cuenta" / "Por comensal").
class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const { return _current; }
    void setCurrentIndex(int index);
    int count() const { return static_cast<int>(_labels.size()); }
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList _labels;
    int _current = 0;
};

}  // namespace qv::ui
