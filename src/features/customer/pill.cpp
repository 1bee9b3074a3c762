/*
 * Paints a rounded label with an optional icon. Its colours come either from theme roles or from
 * fixed values, depending on the constructor used, and background() and foreground() hide the
 * difference from paintEvent(). sizeHint() and paintEvent() share the constants and labelFont(),
 * and must stay in step or the text gets cut.
 */
#include "features/customer/pill.h"

#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qv::customer {
namespace {
constexpr int kIcon = 14;
constexpr int kGap = 4;
constexpr int kPadX = 10;
constexpr int kHeight = 26;

QFont labelFont() {
    QFont f = ThemeController::current().text.style(TextRole::LabelMedium).font();
    f.setWeight(QFont::Bold);
    return f;
}
}  // namespace

Pill::Pill(const QString& text, ColorRole background, ColorRole foreground, const QString& iconName, QWidget* parent)
    : QWidget(parent), _text(text), _icon(iconName), _bgRole(background), _fgRole(foreground) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Roles are looked up again at each paint, so a repaint is all that new theme colours need.
    ThemeController::onChange(this, [this] { update(); });
}

Pill::Pill(const QString& text, const QColor& background, const QColor& foreground, const QString& iconName,
           QWidget* parent)
    : QWidget(parent), _text(text), _icon(iconName), _bg(background), _fg(foreground) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QColor Pill::background() const { return _bgRole ? ThemeController::current().colors.role(*_bgRole) : _bg; }
QColor Pill::foreground() const { return _fgRole ? ThemeController::current().colors.role(*_fgRole) : _fg; }

QSize Pill::sizeHint() const {
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(_text);
    const int iconWidth = _icon.isEmpty() ? 0 : kIcon + kGap;
    // A text 50 wide with an icon gives 20 + 18 + 50 + 1 = 89. paintEvent() then leaves it 89 - 28
    // - 10 = 51, so the spare pixel keeps rounding from eliding a text that fits.
    return {kPadX * 2 + iconWidth + textWidth + 1, kHeight};
}

void Pill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, background());
    int x = kPadX;
    if (!_icon.isEmpty()) {
        p.drawPixmap(x, (height() - kIcon) / 2,
                     ui::MaterialIcons::pixmap(_icon, foreground(), kIcon, devicePixelRatioF()));
        x += kIcon + kGap;
    }
    p.setPen(foreground());
    p.setFont(labelFont());
    const QRect textRect(x, 0, width() - x - kPadX, height());
    // Takes effect when the pill is given less width than its hint.
    const QString shown = QFontMetrics(labelFont()).elidedText(_text, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace qv::customer
