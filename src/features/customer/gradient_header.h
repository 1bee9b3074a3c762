#pragma once

#include "ui/kit/card.h"

namespace qv::ui {
class Text;
}

namespace qv::customer {

// A card in the brand's header gradient: an icon on a translucent square, a title, an optional
// subtitle and optional content below.
class GradientHeader : public ui::Card {
    Q_OBJECT
public:
    GradientHeader(const QString& title, const QString& subtitle, const QString& iconName,
                   QWidget* content = nullptr, QWidget* parent = nullptr);

    ui::Text* titleLabel() const { return _title; }
    ui::Text* subtitleLabel() const { return _subtitle; }

private:
    void applyGradient();
    ui::Text* _title;
    ui::Text* _subtitle = nullptr;
};

// A white icon on a translucent white rounded square (for text on the header gradient).
QWidget* translucentIcon(const QString& iconName, int boxSize, int iconSize, qreal radius, QWidget* parent = nullptr);

}  // namespace qv::customer
