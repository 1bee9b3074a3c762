#pragma once

#include "core/data/local/app_database.h"
#include "ui/kit/card.h"

namespace qv {

namespace ui {
class DishImage;
class Pill;
class Text;
}  // namespace ui

// A dish on the menu: its picture, name and price, how many are already in the order, and a
// veil when it ran out. Tap adds it, a long press asks for options first.
class ProductTile : public ui::Card {
    Q_OBJECT
public:
    explicit ProductTile(QWidget* parent = nullptr);

    void set(const db::Product& product, int paletteIndex, double quantityInOrder, bool soldOut);

    const db::Product& product() const { return _product; }
    bool isSoldOut() const { return _soldOut; }
    ui::Text* nameText() const { return _name; }
    ui::Pill* pricePill() const { return _price; }
    ui::Pill* quantityPill() const { return _quantity; }
    ui::Pill* soldOutPill() const { return _soldOutPill; }

    static constexpr int maxWidth = 210;
    static constexpr double aspectRatio = 0.92;

signals:
    void tapped(const db::Product& product);
    void pressedLong(const db::Product& product);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    db::Product _product{};
    bool _soldOut = false;
    int _palette = -1;
    double _quantityShown = -1;
    ui::DishImage* _image = nullptr;
    QWidget* _shade = nullptr;
    ui::Text* _name = nullptr;
    ui::Pill* _price = nullptr;
    ui::Pill* _quantity = nullptr;
    QWidget* _veil = nullptr;
    ui::Pill* _soldOutPill = nullptr;
};

}  // namespace qv
