#pragma once

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_theme.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace qv::ui {

// A fully rounded label with its own background and text colour (prices, "AGOTADO",
// quantities on tiles, open hours). Colours by role follow the theme; fixed colours stay.
// A pill with an icon shows it before the text and, when narrowed, wraps the text to at most
// two lines and then cuts it with an ellipsis.
class Pill : public QWidget {
    Q_OBJECT
public:
    explicit Pill(const QString& text = {}, QWidget* parent = nullptr);
    Pill(const QString& text, ColorRole background, ColorRole foreground, const QString& iconName,
         QWidget* parent = nullptr);
    Pill(const QString& text, const QColor& background, const QColor& foreground, const QString& iconName,
         QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return _text; }
    const QString& iconName() const { return _icon; }
    void setColors(ColorRole background, ColorRole foreground);
    void setColors(const QColor& background, const QColor& foreground);
    void setTextRole(TextRole role, int weight = 700);

    // The lines the text is drawn on at a given width of the whole pill.
    QStringList linesAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setIconLook(const QString& iconName);
    QFont textFont() const;
    QColor background() const;
    QColor foreground() const;
    int padX() const;
    int leading() const;  // icon and gap before the text
    int heightFor(int lines) const;

    QString _text;
    QString _icon;
    std::optional<ColorRole> _bgRole = ColorRole::SurfaceContainerHighest;
    std::optional<ColorRole> _fgRole = ColorRole::OnSurface;
    QColor _bg, _fg;
    TextRole _role = TextRole::LabelMedium;
    int _weight = 700;
    int _maxLines = 1;
    int _shownLines = 1;  // lines at the current width; the height hint follows them
};

}  // namespace qv::ui
