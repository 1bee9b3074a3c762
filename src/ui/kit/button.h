#pragma once

#include <QPushButton>

namespace qv::ui {

// A Material button. The look comes from the theme's style sheet through the "variant"
// property; the icon is a Material icon in the variant's text colour.
class Button : public QPushButton {
    Q_OBJECT
public:
    enum class Variant { Filled, Tonal, Outlined, Text, Elevated };

    explicit Button(const QString& text = {}, Variant variant = Variant::Filled, QWidget* parent = nullptr);
    Button(const QString& iconName, const QString& text, Variant variant, QWidget* parent = nullptr);

    void setVariant(Variant variant);
    Variant variant() const { return _variant; }
    void setIconName(const QString& name);

protected:
    void changeEvent(QEvent* event) override;
    // Refuses the second tap of a double tap when this button took the place of what was
    // pressed (see TapGuard).
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    Variant _variant;
    QString _iconName;
};

}  // namespace qv::ui
