/*
 * Lays out a card with a white icon, title and optional subtitle in a row, and optional content
 * beneath. The text colours are fixed for a dark background, while the gradient behind them is set
 * separately and set again at each theme change.
 */
#include "features/customer/gradient_header.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv::customer {
namespace {
// The rounded square is painted here and the icon is a centred child drawn over it.
class IconBox : public QWidget {
public:
    IconBox(const QString& icon, int box, int iconSize, qreal radius, QWidget* parent)
        : QWidget(parent), _radius(radius) {
        setFixedSize(box, box);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ui::IconView(icon, iconSize);
        view->setColor(QColor(Qt::white));
        layout->addWidget(view, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), _radius, _radius);
        // Alpha 56 of 255 is about 22 percent white, so the background shows through and tints the
        // box.
        p.fillPath(path, QColor(255, 255, 255, 56));
    }

private:
    qreal _radius;
};
}  // namespace

// Exposes the local IconBox as a plain QWidget, so other code can use it without knowing the
// class.
QWidget* translucentIcon(const QString& iconName, int boxSize, int iconSize, qreal radius, QWidget* parent) {
    return new IconBox(iconName, boxSize, iconSize, radius, parent);
}

GradientHeader::GradientHeader(const QString& title, const QString& subtitle, const QString& iconName,
                               QWidget* content, QWidget* parent)
    : ui::Card(parent) {
    setRadius(22);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(translucentIcon(iconName, 48, 26, 14), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    _title = new ui::Text(title, TextRole::HeadlineSmall);
    _title->setColor(QColor(Qt::white));
    _title->setWordWrap(true);
    texts->addWidget(_title);
    // No label is made for an empty subtitle, so subtitleLabel() can return nullptr. Alpha 230
    // makes the text about 90 percent opaque, slightly softer than the title.
    if (!subtitle.isEmpty()) {
        _subtitle = new ui::Text(subtitle, TextRole::BodyMedium);
        _subtitle->setColor(QColor(255, 255, 255, 230));
        _subtitle->setWordWrap(true);
        texts->addWidget(_subtitle);
    }
    row->addLayout(texts, 1);
    column->addLayout(row);
    // Adding the content to the layout makes it a child of the card, which then owns it.
    if (content) column->addWidget(content);
    applyGradient();
    // The fill is a stored brush and would keep the old theme's gradient unless it is built again
    // here.
    ThemeController::onChange(this, [this] { applyGradient(); });
}

void GradientHeader::applyGradient() { setCustomFill(QBrush(QuenviraColors::header(this)), QColor(Qt::white)); }

}  // namespace qv::customer
