#pragma once

#include "core/data/local/tables/products_table.h"
#include "ui/kit/card.h"

#include <optional>

namespace qv::ui {
class DishImage;
class IconButton;
class Pill;
class Text;
}

namespace qv::customer {

// One dish of the customer menu: picture, name, description, price and the add button. A tap
// anywhere runs the add action, also on a sold-out dish (which then says so).
class CustomerDishCard : public ui::Card {
    Q_OBJECT
public:
    CustomerDishCard(const db::Product& product, const std::optional<QString>& description,
                     const std::optional<QString>& imageUrl, int categoryIndex, bool hasOptions, bool available,
                     QWidget* parent = nullptr);

    const db::Product& product() const { return _product; }
    bool available() const { return _available; }
    ui::Text* nameLabel() const { return _name; }
    ui::Text* descriptionLabel() const { return _description; }
    ui::Text* priceLabel() const { return _price; }
    ui::IconButton* addButton() const { return _add; }
    ui::DishImage* picture() const { return _picture; }
    ui::Pill* soldOutPill() const { return _soldOut; }

signals:
    void addRequested(const db::Product& product);

private:
    db::Product _product;
    bool _available;
    ui::DishImage* _picture;
    ui::Pill* _soldOut = nullptr;
    ui::Text* _name;
    ui::Text* _description;
    ui::Text* _price;
    ui::IconButton* _add;
};

}  // namespace qv::customer
