/*
 * Lays out an icon and two white texts over a background that paintEvent() draws by hand: first a
 * glow, then an amber gradient box on top. The texts are set once in the constructor, and the
 * layout margins keep them inside the box.
 */
#include "features/customer/promotion_banner.h"

#include "features/customer/gradient_header.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv::customer {

PromotionBanner::PromotionBanner(const QString& name, const QString& label, const QString& condition, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The bottom margin is 4 larger than the top one because the box ends 4 above the widget's
    // edge, which leaves the content centred in the box.
    row->setContentsMargins(18, 16, 18, 20);
    row->setSpacing(14);
    row->addWidget(translucentIcon(QStringLiteral("local_bar"), 48, 26, 24), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new ui::Text(QStringLiteral("¡%1 ahora!").arg(name), TextRole::TitleMedium);
    _title->setWeight(700);
    _title->setColor(QColor(Qt::white));
    _title->setWordWrap(true);
    QStringList parts;
    // An empty label is left out, so the condition stands alone without a leading separator.
    if (!label.isEmpty()) parts << label;
    parts << condition;
    _detail = new ui::Text(parts.join(QStringLiteral(" · ")), TextRole::BodyMedium);
    _detail->setColor(QColor(Qt::white));
    _detail->setWordWrap(true);
    texts->addWidget(_title);
    texts->addWidget(_detail);
    row->addLayout(texts, 1);
}

void PromotionBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft amber glow under the box.
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -4);
    // Four faint copies, shifted down by 4, 3, 2 and 1, overlap most near the box, so the glow
    // fades outwards. The lowest just reaches the widget's bottom edge.
    for (int i = 4; i >= 1; --i) {
        QPainterPath glow;
        glow.addRoundedRect(box.translated(0, i), 20, 20);
        p.fillPath(glow, QColor(0xFF, 0xA0, 0x00, 18));
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0xFF, 0x8F, 0x00));
    g.setColorAt(1, QColor(0xE6, 0x51, 0x00));
    QPainterPath path;
    path.addRoundedRect(box, 20, 20);
    p.fillPath(path, g);
}

}  // namespace qv::customer
