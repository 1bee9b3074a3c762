#pragma once

#include "ui/kit/card.h"

#include <QColor>

#include <functional>
#include <optional>

namespace qv::ui {
class IconView;
class Text;
}  // namespace qv::ui

namespace qv {

// A benefit tile of the checkout's benefits panel: icon in its accent colour, title and an
// optional subtitle. Without an action it is disabled and faded.
class BenefitButton : public ui::Card {
    Q_OBJECT
public:
    BenefitButton(const QString& iconName, const QString& title, QColor accent, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    void setTitle(const QString& title);
    // None disables the tile.
    void setAction(std::function<void()> action);
    QString title() const;
    QString subtitle() const;

private:
    ui::IconView* _icon;
    ui::Text* _title;
    ui::Text* _subtitle;
    std::function<void()> _action;
};

}  // namespace qv
