/*
 * Draws a menu dish as a card with hand-placed layers: the picture at the back, then a dark band,
 * the name, the price and quantity pills, and on top the sold-out veil with its pill. set takes in
 * new data and rebuilds the picture only when its inputs changed; place then computes the
 * geometry, and runs again on every resize. The children let mouse events through, so the card
 * itself gets the tap or long press and emits the product last set.
 */
#include "features/orders/product_tile.h"

#include "features/orders/money.h"
#include "features/orders/quantity_label.h"
#include "ui/images/dish_image.h"
#include "ui/kit/pill.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>
#include <QResizeEvent>

namespace qv {

namespace {

// The dark band at the bottom of a tile that carries the name.
class Shade : public QWidget {
public:
    explicit Shade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Fades from clear at the top to black at about 75 % (190 of 255) at the bottom, so the
        // white name stays readable over a bright picture.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 190));
        p.fillRect(rect(), g);
    }
};

// White at 55 % over a dish that ran out.
class Veil : public QWidget {
public:
    explicit Veil(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 140));
    }
};

constexpr int iconSize = 52;

// The name in at most two lines of `width`, the second cut with an ellipsis when it runs over.
QString twoLines(const QString& text, const QFontMetrics& fm, int width) {
    if (width <= 0 || fm.horizontalAdvance(text) <= width) return text;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int used = 0;
    // Takes words while the line still fits. The first word is taken even when it is too wide, or
    // the first line would stay empty; it is elided below. With room for about 12 characters,
    // "Sopa de caracol grande" gives "Sopa de" and then "caracol grande" cut with an ellipsis.
    for (; used < words.size(); ++used) {
        const QString tried = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
        if (!first.isEmpty() && fm.horizontalAdvance(tried) > width) break;
        first = tried;
    }
    // No word is left for a second line: either a single word is wider than the line, or the text
    // was too wide only because of repeated spaces.
    if (used >= words.size()) return fm.elidedText(first, Qt::ElideRight, width);
    const QString rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
    return fm.elidedText(first, Qt::ElideRight, width) + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, width);
}

}  // namespace

ProductTile::ProductTile(QWidget* parent) : ui::Card(parent) {
    setTappable(true);
    setClipsContent(true);
    _shade = new Shade(this);
    _name = new ui::Text(QString(), TextRole::TitleSmall, this);
    _name->setColor(QColor(Qt::white));
    _name->setWeight(700);
    _name->setWordWrap(true);
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    _price = new ui::Pill(QString(), this);
    _price->setColors(ColorRole::SurfaceContainerHighest, ColorRole::OnSurface);
    _quantity = new ui::Pill(QString(), this);
    _quantity->setColors(ColorRole::Primary, ColorRole::OnPrimary);
    _veil = new Veil(this);
    _soldOutPill = new ui::Pill(QStringLiteral("AGOTADO"), this);
    _soldOutPill->setColors(ColorRole::Error, ColorRole::OnError);
    for (QWidget* w : {static_cast<QWidget*>(_price), static_cast<QWidget*>(_quantity), static_cast<QWidget*>(_soldOutPill)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &ui::Card::clicked, this, [this] { emit tapped(_product); });
    connect(this, &ui::Card::longPressed, this, [this] { emit pressedLong(_product); });
}

void ProductTile::set(const db::Product& product, int paletteIndex, double quantityInOrder, bool soldOut) {
    // Rebuilds come with every change of the order; a tile that shows the same stays untouched
    // (no relayout, no repaint of its picture).
    if (_image && product == _product && paletteIndex == _palette && quantityInOrder == _quantityShown &&
        soldOut == _soldOut)
        return;
    _quantityShown = quantityInOrder;
    // Must be worked out before _product is overwritten below. The name counts because the picture
    // widget is built from it too; a new price or quantity keeps the picture.
    const bool pictureChanged = !_image || product.imageUrl != _product.imageUrl || product.name != _product.name ||
                                paletteIndex != _palette;
    _product = product;
    _soldOut = soldOut;
    if (pictureChanged) {
        delete _image;
        _image = new ui::DishImage(product.imageUrl, product.name, paletteIndex, iconSize, this);
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A new child starts on top of its siblings, so the picture is sent to the back. It also
        // needs an explicit show, because children added to an already visible parent stay hidden.
        _image->lower();
        _image->show();
        _palette = paletteIndex;
    }
    _price->setText(money(product.priceCents));
    _quantity->setText(QStringLiteral("× ") + quantityLabel(quantityInOrder));
    _quantity->setVisible(quantityInOrder > 0);
    _veil->setVisible(soldOut);
    _soldOutPill->setVisible(soldOut);
    QString accessible = product.name + QStringLiteral(", ") + money(product.priceCents);
    if (quantityInOrder > 0) accessible += QStringLiteral(", ") + quantityLabel(quantityInOrder) + QStringLiteral(" en el pedido");
    setAccessibleName(accessible);
    // Needed even when the tile keeps its size: the name gets its text only in place, and the
    // pills are sized from their new texts.
    place();
}

void ProductTile::resizeEvent(QResizeEvent* event) {
    ui::Card::resizeEvent(event);
    place();
}

void ProductTile::place() {
    if (!_soldOutPill) return;  // still being built
    const QRect r = rect();
    if (_image) _image->setGeometry(r);
    const int pad = 10;
    _name->setText(twoLines(_product.name, _name->fontMetrics(), r.width() - 2 * pad));
    const int nameHeight = _name->heightForWidth(r.width() - 2 * pad);
    // Limits the name to two lines plus 2 pixels of slack, and falls back to the size hint when
    // the text gives no height for this width.
    const int clampedName = std::min(nameHeight > 0 ? nameHeight : _name->sizeHint().height(),
                                     _name->fontMetrics().lineSpacing() * 2 + 2);
    // The band covers the name, its padding and 24 pixels more for the fade. A name 40 high gives
    // a band of 40 + 20 + 24 = 84, while the name starts 50 above the bottom edge, so 34 pixels of
    // fade lie above it.
    _shade->setGeometry(0, r.height() - clampedName - 2 * pad - 24, r.width(), clampedName + 2 * pad + 24);
    _name->setGeometry(pad, r.height() - clampedName - pad, r.width() - 2 * pad, clampedName);
    const QSize price = _price->sizeHint();
    _price->setGeometry(r.width() - price.width() - 8, 8, price.width(), price.height());
    const QSize qty = _quantity->sizeHint();
    _quantity->setGeometry(8, 8, qty.width(), qty.height());
    _veil->setGeometry(r);
    const QSize sold = _soldOutPill->sizeHint();
    _soldOutPill->setGeometry((r.width() - sold.width()) / 2, (r.height() - sold.height()) / 2, sold.width(), sold.height());
    // Raised from back to front. The veil comes after the name, price and quantity so that it
    // pales them, and the sold-out pill last so that it keeps its full colour.
    _shade->raise();
    _name->raise();
    _price->raise();
    _quantity->raise();
    _veil->raise();
    _soldOutPill->raise();
}

}  // namespace qv
