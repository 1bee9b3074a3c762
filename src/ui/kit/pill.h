#pragma once

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_theme.h"

#include <QWidget>

#include <optional>

namespace qv::ui {

// A small rounded label with its own background and text colour (prices, "AGOTADO",
// quantities on tiles). Colours by role follow the theme; fixed colours stay.
class Pill : public QWidget {
    Q_OBJECT
public:
    explicit Pill(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return _text; }
    void setColors(ColorRole background, ColorRole foreground);
    void setColors(const QColor& background, const QColor& foreground);
    void setTextRole(TextRole role, int weight = 700);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    QColor background() const;
    QColor foreground() const;

    QString _text;
    std::optional<ColorRole> _bgRole = ColorRole::SurfaceContainerHighest;
    std::optional<ColorRole> _fgRole = ColorRole::OnSurface;
    QColor _bg, _fg;
    TextRole _role = TextRole::LabelMedium;
    int _weight = 700;
};

}  // namespace qv::ui
