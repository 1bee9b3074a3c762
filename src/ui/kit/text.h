#pragma once

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_theme.h"

#include <QLabel>

#include <optional>

namespace qv::ui {

// A label in one style of the type scale. Always plain text: names, notes and server messages
// are never read as markup. Without a colour role it takes its parent's text colour (a card's
// tone, for instance).
class Text : public QLabel {
    Q_OBJECT
public:
    explicit Text(const QString& text = {}, TextRole role = TextRole::BodyMedium, QWidget* parent = nullptr);

    void setRole(TextRole role);
    TextRole role() const { return _role; }
    // Weight (100..900) in place of the style's own.
    void setWeight(int weight);
    void setColorRole(std::optional<ColorRole> role);
    // A fixed colour (for text on gradients and pictures); none goes back to the role.
    void setColor(std::optional<QColor> color);
    // One line cut with an ellipsis when too long.
    void setElided(bool elided);

    QSize minimumSizeHint() const override;
    // Takes the colour again (after the surrounding container changed its own).
    void refreshColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    TextRole _role;
    std::optional<int> _weight;
    std::optional<ColorRole> _colorRole;
    std::optional<QColor> _color;
    bool _elided = false;
};

}  // namespace qv::ui
