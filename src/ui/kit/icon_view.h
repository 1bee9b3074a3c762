#pragma once

#include "ui/theme/color_scheme.h"

#include <QWidget>

#include <optional>

namespace qv::ui {

// A Material icon by name, of a fixed size. Without a colour it takes its parent's text colour.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const QString& name = {}, int size = 24, QWidget* parent = nullptr);

    void setIcon(const QString& name);
    const QString& iconName() const { return _name; }
    void setIconSize(int size);
    void setColorRole(std::optional<ColorRole> role);
    void setColor(std::optional<QColor> color);

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _name;
    int _size;
    std::optional<ColorRole> _role;
    std::optional<QColor> _color;
};

}  // namespace qv::ui
