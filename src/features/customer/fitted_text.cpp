/*
 * Draws text on one line and shrinks the font when the width is too small, never enlarging it. The
 * size hints use the unshrunk font, while paintEvent() works out the fitted one from the current
 * width.
 */
#include "features/customer/fitted_text.h"

#include <QPainter>

#include <algorithm>

namespace qv::customer {

FittedText::FittedText(const QString& text, TextRole role, QWidget* parent) : ui::Text(text, role, parent) {
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont FittedText::fittedFont() const {
    QFont f = font();
    const int available = contentsRect().width();
    const int needed = QFontMetrics(f).horizontalAdvance(text());
    if (needed <= available || needed <= 0 || available <= 0) return f;
    // With 120 pixels available and 160 needed the scale is 0.75, so size 16 becomes 12.
    const qreal scale = static_cast<qreal>(available) / needed;
    // A font set in pixels reports a point size of -1, so the unit in use is kept.
    const bool inPixels = f.pointSizeF() <= 0;
    const qreal size = inPixels ? f.pixelSize() : f.pointSizeF();
    const auto setSize = [&](qreal s) {
        if (inPixels) {
            f.setPixelSize(std::max(1, static_cast<int>(s)));
        } else {
            f.setPointSizeF(std::max<qreal>(1.0, s));
        }
    };
    setSize(size * scale);
    f.setLetterSpacing(QFont::AbsoluteSpacing, font().letterSpacing() * scale);
    // Rounding of glyph sizes may still overflow by a pixel or two: step down until it fits.
    qreal current = size * scale;
    // Stops at size 1 even if the text is still too wide.
    while (current > 1.0 && QFontMetrics(f).horizontalAdvance(text()) > available) {
        current -= inPixels ? 1.0 : 0.25;
        setSize(current);
    }
    return f;
}

QSize FittedText::sizeHint() const {
    // Measuring the fitted font instead would let a narrowed label ask for less and never grow
    // back.
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(text()) + m.left() + m.right(), fm.height() + m.top() + m.bottom()};
}

QSize FittedText::minimumSizeHint() const { return {1, sizeHint().height()}; }

void FittedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(fittedFont());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

}  // namespace qv::customer
