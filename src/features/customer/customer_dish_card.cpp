/*
 * Builds one tappable card for a dish, with the picture on top, text below and price and add
 * button at the bottom. Everything is settled in the constructor from its arguments, and a change
 * of menu or availability needs a new card. The card keeps its own copy of the product and passes
 * it on in addRequested, so it doesn't depend on the menu it was built from. It adds nothing to
 * the cart itself; whoever receives the signal decides what a tap means.
 */
#include "features/customer/customer_dish_card.h"

#include "features/customer/filled_icon_button.h"
#include "ui/kit/pill.h"
#include "features/orders/money.h"
#include "ui/images/dish_image.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QGraphicsColorizeEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::customer {

// A sold-out dish differs in look and in its disabled button, but the card's own click stays
// connected, so tapping it still emits addRequested and the receiver can answer.
CustomerDishCard::CustomerDishCard(const db::Product& product, const std::optional<QString>& description,
                                   const std::optional<QString>& imageUrl, int categoryIndex, bool hasOptions,
                                   bool available, QWidget* parent)
    : ui::Card(parent), _product(product), _available(available) {
    setTappable(true);
    setRadius(20);
    setClipsContent(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _picture = new ui::DishImage(imageUrl, product.name, categoryIndex, 64);
    _picture->setFixedHeight(160);
    column->addWidget(_picture);
    if (!available) {
        auto* grey = new QGraphicsColorizeEffect(_picture);
        grey->setColor(QColor(128, 128, 128));
        grey->setStrength(1.0);
        _picture->setGraphicsEffect(grey);
        // The pill is a child of the card and stays out of the layout, so it is placed and sized
        // by hand, then raised to keep the picture from covering it.
        _soldOut = new ui::Pill(QStringLiteral("Agotado"), ColorRole::InverseSurface, ColorRole::OnInverseSurface,
                            QStringLiteral("block"), this);
        _soldOut->move(12, 12);
        _soldOut->resize(_soldOut->sizeHint());
        _soldOut->raise();
    }

    auto* info = new QVBoxLayout;
    info->setContentsMargins(14, 10, 10, 10);
    info->setSpacing(4);
    _name = new ui::Text(product.name, TextRole::TitleMedium);
    _name->setWeight(700);
    _name->setElided(true);
    info->addWidget(_name);
    QString text;
    if (description) {
        text = *description;
    } else if (hasOptions) {
        text = QStringLiteral("Personalízalo a tu gusto");
    }
    // Without a description or options the text is empty, yet the label keeps its fixed height,
    // which leaves the same room for text on every card.
    _description = new ui::Text(text, TextRole::BodySmall);
    _description->setColorRole(ColorRole::OnSurfaceVariant);
    _description->setWordWrap(true);
    _description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most two lines.
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 2 + 2);
    info->addWidget(_description);
    info->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    _price = new ui::Text(money(product.priceCents), TextRole::TitleMedium);
    _price->setWeight(700);
    _price->setColorRole(ColorRole::Primary);
    bottom->addWidget(_price, 1);
    _add = new FilledIconButton(available ? QStringLiteral("add") : QStringLiteral("block"),
                                available ? QStringLiteral("Agregar %1").arg(product.name)
                                          : QStringLiteral("%1 agotado").arg(product.name));
    _add->setEnabled(available);
    _add->setFixedSize(40, 40);
    bottom->addWidget(_add);
    info->addLayout(bottom);
    column->addLayout(info, 1);

    if (!available) {
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.55);
        setGraphicsEffect(faded);
        setTone(ui::Card::Tone::Dimmed);
    }
    connect(this, &ui::Card::clicked, this, [this] { emit addRequested(_product); });
    connect(_add, &QToolButton::clicked, this, [this] { emit addRequested(_product); });
}

}  // namespace qv::customer
