/*
 * Lists the products with one switch each and asks the repository to change the stored sold-out
 * set. The product stream, the sold-out stream and the search text all lead to rebuild(), which
 * filters and sorts through arrange() and hands the result to the keyed rows. A tap goes the other
 * way: the row calls setSoldOut(), which writes through the repository and then requests a sync.
 * The row changes its look when the new set comes back through soldOutProvider.
 */
#include "features/menu/sold_out_sheet.h"

#include "core/async/detach.h"
#include "features/orders/sync_request.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "features/orders/catalog_providers.h"
#include "features/orders/floor_providers.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/switch.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

// One line of the list. marked keeps the state last given to set(), and the click handler works
// from it, not from the switch.
class ProductRow : public QWidget {
public:
    explicit ProductRow(std::function<void(bool)> onToggle) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(16);
        icon = new ui::IconView(QString(), 24);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        name = new ui::Text(QString(), TextRole::BodyLarge);
        state = new ui::Text(QString(), TextRole::BodyMedium);
        state->setColorRole(ColorRole::OnSurfaceVariant);
        texts->addWidget(name);
        texts->addWidget(state);
        toggle = new ui::Switch;
        row->addWidget(icon);
        row->addLayout(texts, 1);
        row->addWidget(toggle);
        // The switch shows the stored set only: a tap asks for the change and waits for the set.
        QObject::connect(toggle, &QAbstractButton::clicked, this, [this, onToggle = std::move(onToggle)] {
            // A checkable button has already flipped when clicked is emitted, so the wanted state
            // comes from marked. With marked false the tap asks for true and the switch goes back
            // to false until set() brings the stored answer; if the change fails, it is already
            // showing the right state.
            const bool wanted = !marked;
            toggle->setChecked(marked);
            onToggle(wanted);
        });
    }
    void set(const db::Product& p, bool soldOut) {
        marked = soldOut;
        name->setText(p.name);
        state->setText(soldOut ? QStringLiteral("Agotado") : QStringLiteral("Disponible"));
        icon->setIcon(soldOut ? QStringLiteral("block") : QStringLiteral("check_circle_outline"));
        icon->setColorRole(soldOut ? ColorRole::Error : ColorRole::Primary);
        toggle->setChecked(soldOut);
    }
    bool marked = false;
    ui::IconView* icon;
    ui::Text* name;
    ui::Text* state;
    ui::Switch* toggle;
};

}  // namespace

SoldOutSheet::SoldOutSheet(Container& container, QWidget* parent) : ui::BottomSheet(parent), _container(container) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(10);
    column->addWidget(new ui::Text(QStringLiteral("Agotados de hoy"), TextRole::TitleLarge));
    auto* note = new ui::Text(
        QStringLiteral("Lo que marques deja de venderse en las mesas, la página y la app hasta mañana."),
        TextRole::BodyMedium);
    note->setWordWrap(true);
    note->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(note);
    _search = new ui::TextField;
    _search->setLeadingIcon(QStringLiteral("search"));
    _search->setHint(QStringLiteral("Buscar platillo"));
    connect(_search, &ui::TextField::textChanged, this, [this](const QString& t) {
        _searchText = t.trimmed();
        rebuild();
    });
    column->addWidget(_search);
    auto* list = new QWidget;
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch();
    _keyed = std::make_unique<ui::KeyedChildren<qint64, QWidget>>(_rows);
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    setContent(content);

    _container.watch(allProductsProvider, this, [this](const AsyncValue<QList<db::Product>>& v) {
        // A state without a value counts as an empty list, here and for the set below, so
        // rebuild() can run before both streams have delivered.
        _products = v.valueOr({});
        rebuild();
    });
    _container.watch(soldOutProvider, this, [this](const AsyncValue<QSet<qint64>>& v) {
        _soldOut = v.valueOr({});
        rebuild();
    });
}

SoldOutSheet::~SoldOutSheet() = default;

void SoldOutSheet::placeIn(const QRect& area) {
    ui::BottomSheet::placeIn(area);
    // Most of the window: 80 % of its height.
    const int h = area.height() * 8 / 10;
    // The base class has chosen the horizontal place and the width; only top and height are
    // replaced. QRect::bottom() is the last row inside, hence the + 1: an area from 0 with height
    // 1000 gives h = 800 and a top of 999 + 1 - 800 = 200.
    setGeometry(geometry().x(), area.bottom() + 1 - h, geometry().width(), h);
}

QList<db::Product> SoldOutSheet::arrange(const QList<db::Product>& products, const QSet<qint64>& soldOut,
                                         const QString& search) {
    const QString needle = search.trimmed().toLower();
    QList<db::Product> out;
    for (const auto& p : products) {
        // An empty needle keeps every product.
        if (needle.isEmpty() || p.name.toLower().contains(needle)) out << p;
    }
    // Stable, so products with the same mark and the same name keep the order they came in. With
    // id 7 marked, "Zumo" (7) comes before the unmarked "Agua", because the mark is compared
    // before the name.
    std::stable_sort(out.begin(), out.end(), [&](const db::Product& a, const db::Product& b) {
        const bool sa = soldOut.contains(a.id);
        const bool sb = soldOut.contains(b.id);
        if (sa != sb) return sa;
        return a.name < b.name;  // character codes: upper case before lower case
    });
    return out;
}

void SoldOutSheet::rebuild() {
    const auto listed = arrange(_products, _soldOut, _searchText);
    _listed.clear();
    for (const auto& p : listed) _listed << p.id;
    _keyed->update(
        listed, [](const db::Product& p) { return p.id; },
        [this](const db::Product& p) -> QWidget* {
            // The handler captures the id alone. Name and mark reach the row through the last
            // function, which reads the current _soldOut.
            const qint64 id = p.id;
            return new ProductRow([this, id](bool wanted) { setSoldOut(id, wanted); });
        },
        [this](QWidget* w, const db::Product& p) { static_cast<ProductRow*>(w)->set(p, _soldOut.contains(p.id)); });
}

// The cast holds because rebuild() is the one place that creates these widgets, as ProductRow. The
// result is null when the keyed rows have none for the id.
ui::Switch* SoldOutSheet::productSwitch(qint64 productId) const {
    auto* w = _keyed->find(productId);
    return w ? static_cast<ProductRow*>(w)->toggle : nullptr;
}

QList<qint64> SoldOutSheet::listedIds() const { return _listed; }

void SoldOutSheet::setSoldOut(qint64 productId, bool soldOut) {
    // The lambda captures nothing and takes parameters, since those are copied into the
    // coroutine's frame while captures would die with the temporary lambda. The sheet may be
    // destroyed during the await, so it is held by QPointer; the container is passed on its own,
    // so the sync does not need the sheet.
    detach([](QPointer<SoldOutSheet> self, Container& container, qint64 id, bool flag) -> QCoro::Task<void> {
        ui::StillShown shown(self.data());
        try {
            co_await container.read(benefitsRepositoryProvider).setSoldOut(id, flag);
        } catch (const BenefitsException& e) {
            // The error is shown only while the sheet is still there to carry it. A failed change
            // ends here and requests no sync.
            if (shown) ui::MessageBar::of(self)->showText(e.message());
            co_return;
        }
        requestSync(container);
    }(this, _container, productId, soldOut));
}

}  // namespace qv
