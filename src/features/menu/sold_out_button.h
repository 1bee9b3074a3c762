#pragma once

#include <QWidget>

namespace qv {

class Container;

namespace ui {
class Badge;
class IconButton;
}  // namespace ui

// The app-bar button that counts the dishes marked sold out and opens the sheet to mark them.
class SoldOutButton : public QWidget {
    Q_OBJECT
public:
    explicit SoldOutButton(Container& container, QWidget* parent = nullptr);

    ui::IconButton* button() const { return _button; }
    ui::Badge* badge() const { return _badge; }
    int count() const { return _count; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Container& _container;
    ui::IconButton* _button;
    ui::Badge* _badge;
    int _count = 0;
};

}  // namespace qv
