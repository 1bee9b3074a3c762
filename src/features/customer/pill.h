/*
 * Declares a label that is as wide as its text and icon need: the minimum size equals the hint, so
 * a layout doesn't squeeze it. Text and icon are set at construction and have no setters.
 */
#pragma once

#include "ui/theme/color_scheme.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace qv::customer {

// A fully rounded label with an icon: open hours, "Agotado", reservation states.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, ColorRole background, ColorRole foreground, const QString& iconName,
         QWidget* parent = nullptr);
    Pill(const QString& text, const QColor& background, const QColor& foreground, const QString& iconName,
         QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    const QString& iconName() const { return _icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background() const;
    QColor foreground() const;

    QString _text;
    QString _icon;
    // Set together by the constructor that takes roles, and then used in place of _bg and _fg,
    // which stay invalid colours.
    std::optional<ColorRole> _bgRole, _fgRole;
    QColor _bg, _fg;
};

}  // namespace qv::customer
