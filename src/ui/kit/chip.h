#pragma once

#include <QAbstractButton>

namespace qv::ui {

// A Material chip. Action chips run something; choice chips show the one selected option of a
// group (the screen keeps the group); filter chips toggle and show a check mark when selected.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Action, Choice, Filter };

    explicit Chip(const QString& label, Kind kind = Kind::Action, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    const QString& iconName() const { return _iconName; }
    void setSelected(bool selected) { setChecked(selected); }
    bool isSelected() const { return isChecked(); }
    Kind kind() const { return _kind; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    Kind _kind;
    QString _iconName;
};

}  // namespace qv::ui
