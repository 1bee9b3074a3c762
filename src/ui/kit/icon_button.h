#pragma once

#include <QColor>
#include <QToolButton>

#include <optional>

namespace qv::ui {

// A round icon button with a tooltip (and the same text as its accessible name).
class IconButton : public QToolButton {
    Q_OBJECT
public:
    explicit IconButton(const QString& iconName, const QString& tooltip = {}, QWidget* parent = nullptr);

    void setIconName(const QString& name);
    // Icon colour; none is onSurfaceVariant.
    void setIconColor(std::optional<QColor> color);
    void setIconPixelSize(int size);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString _iconName;
    std::optional<QColor> _color;
    int _size = 24;
};

}  // namespace qv::ui
