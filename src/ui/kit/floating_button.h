#pragma once

#include <QAbstractButton>

namespace qv::ui {

// The extended floating action button: icon and label on the primary colour, corner radius 18.
// Without a label it is a round 56 x 56 button.
class FloatingButton : public QAbstractButton {
    Q_OBJECT
public:
    FloatingButton(const QString& iconName, const QString& label, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _iconName;
};

}  // namespace qv::ui
