/*
 * Builds a dialog from the modifier groups and keeps the choice in _chosen and _quantity, which
 * the widgets merely show. Chip taps go to toggle() and the step buttons to setQuantity(); both
 * end in refresh(), which brings chips, rules, quantity and price in line with that state. The
 * note lives in its text area and is read in result(). showItemOptions() runs the dialog and takes
 * result() when it closes through the add action.
 */
#include "features/orders/item_options_dialog.h"

#include "features/orders/money.h"
#include "features/orders/plain_scroll_area.h"
#include "ui/kit/chip.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/text.h"
#include "ui/kit/text_area.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace qv {

namespace {
constexpr int contentWidth = 420;
constexpr int maxScrollHeight = 460;
}  // namespace

// The base class is initialized before the members, so product.name is read before product is
// moved into _product.
ItemOptionsDialog::ItemOptionsDialog(QList<ModifierGroupOptions> groups, db::Product product, QWidget* parent)
    : ui::Dialog(product.name, parent), _groups(std::move(groups)), _product(std::move(product)) {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    for (const auto& g : _groups) {
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        auto* name = new ui::Text(g.group.name, TextRole::TitleSmall);
        name->setWordWrap(true);
        auto* rule = new ui::Text(ruleText(g.group.minSelect, g.group.maxSelect), TextRole::BodySmall);
        rule->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        _rules.insert(g.group.id, rule);
        head->addWidget(name, 1);
        head->addWidget(rule);
        column->addLayout(head);

        auto* chips = new QWidget;
        auto* flow = new ui::FlowLayout(chips, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const auto& option : g.options) {
            auto* chip = new ui::Chip(optionLabel(option), ui::Chip::Kind::Filter);
            const qint64 groupId = g.group.id;
            const qint64 optionId = option.id;
            connect(chip, &QAbstractButton::clicked, this, [this, groupId, optionId] { toggle(groupId, optionId); });
            _chips.insert(option.id, chip);
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }

    // A few lines that wrap: an allergy note is read whole while it is typed, not scrolled sideways.
    _note = new ui::TextArea(QStringLiteral("Nota para cocina"), noteLines);
    _note->setHint(QStringLiteral("Sin cebolla, bien caliente…"));
    _note->setMaxLength(noteMaxLength);
    column->addWidget(_note);

    auto* quantityRow = new QHBoxLayout;
    quantityRow->setSpacing(16);
    _less = new ui::Button(QStringLiteral("remove"), QString(), ui::Button::Variant::Tonal);
    _more = new ui::Button(QStringLiteral("add"), QString(), ui::Button::Variant::Tonal);
    for (auto [button, tip] : {std::pair{_less, QStringLiteral("Menos")}, std::pair{_more, QStringLiteral("Más")}}) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFixedSize(56, 40);
    }
    _quantityText = new ui::Text(QString(), TextRole::HeadlineMedium);
    _quantityText->setAlignment(Qt::AlignCenter);
    _quantityText->setMinimumWidth(56);
    connect(_less, &QAbstractButton::clicked, this, [this] { setQuantity(_quantity - 1); });
    connect(_more, &QAbstractButton::clicked, this, [this] { setQuantity(_quantity + 1); });
    quantityRow->addStretch();
    quantityRow->addWidget(_less);
    quantityRow->addWidget(_quantityText);
    quantityRow->addWidget(_more);
    quantityRow->addStretch();
    column->addLayout(quantityRow);

    column->addStretch();
    setContent(new PlainScrollArea(inner, maxScrollHeight));
    setPanelWidth(contentWidth + 48);

    // The value tells the actions apart when the dialog closes: cancel carries an invalid
    // QVariant, the add action carries true, and showItemOptions() tests for that.
    addAction(QStringLiteral("Cancelar"), QVariant());
    _add = addAction(QStringLiteral("Agregar"), true, ui::Button::Variant::Filled);
    setInitialFocus(_note->edit());
    // Must come after _add is assigned, since refresh() writes the price into that button.
    refresh();
}

bool ItemOptionsDialog::event(QEvent* event) {
    const bool handled = ui::Dialog::event(event);
    // Once the chips are laid out the dialog knows its height: placed again then.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return handled;
}

QString ItemOptionsDialog::ruleText(qint64 minSelect, qint64 maxSelect) {
    if (minSelect != 0) {
        if (maxSelect == minSelect) return QStringLiteral("Elige %1").arg(minSelect);
        return QStringLiteral("Elige de %1 a %2").arg(minSelect).arg(maxSelect);
    }
    if (maxSelect == 1) return QStringLiteral("Opcional");
    return QStringLiteral("Opcional, hasta %1").arg(maxSelect);
}

QString ItemOptionsDialog::optionLabel(const db::Modifier& option) {
    // A price of zero shows the bare name, without a "+".
    if (option.priceCents < 1) return option.name;
    return option.name + QStringLiteral("  +") + money(option.priceCents);
}

// Creates an empty entry for a group not touched yet. The const methods use find() instead and
// treat an absent entry as nothing chosen.
QList<qint64>& ItemOptionsDialog::chosenOf(qint64 groupId) { return _chosen[groupId]; }

qint64 ItemOptionsDialog::chosenCount(qint64 groupId) const {
    auto it = _chosen.find(groupId);
    return it == _chosen.end() ? 0 : it->second.size();
}

void ItemOptionsDialog::toggle(qint64 groupId, qint64 optionId) {
    const ModifierGroupOptions* group = nullptr;
    for (const auto& g : _groups) {
        if (g.group.id == groupId) {
            group = &g;
            break;
        }
    }
    // An id that belongs to no group changes nothing.
    if (!group) return;
    auto& chosen = chosenOf(groupId);
    if (chosen.contains(optionId)) {
        chosen.removeAll(optionId);
    } else if (group->group.maxSelect == 1) {
        // With a maximum of 1 a tap replaces the choice: B after A leaves only B. A second tap on
        // B takes the branch above and clears it.
        chosen = {optionId};
    } else if (chosen.size() < group->group.maxSelect) {
        // At the maximum a further tap is ignored: with 2 allowed and A, B chosen, C is not added.
        // Appending keeps the order of choice that result() gives back.
        chosen.append(optionId);
    }
    // Runs for an ignored tap too, so the tapped chip is set back to what _chosen says.
    refresh();
}

// Tests the minimums only; toggle() keeps the maximums. A group with minimum 0 never holds the
// dialog back.
bool ItemOptionsDialog::isComplete() const {
    for (const auto& g : _groups) {
        if (chosenCount(g.group.id) < g.group.minSelect) return false;
    }
    return true;
}

// Price of one unit in cents: the product's plus that of each chosen option. A product of 12000
// with an option of 2500 gives 14500; refresh() multiplies by the quantity, so 3 of them show
// 43500.
qint64 ItemOptionsDialog::unitCents() const {
    qint64 cents = _product.priceCents;
    for (const auto& g : _groups) {
        for (const auto& option : g.options) {
            auto it = _chosen.find(option.groupId);
            if (it != _chosen.end() && it->second.contains(option.id)) cents += option.priceCents;
        }
    }
    return cents;
}

void ItemOptionsDialog::setQuantity(int quantity) {
    // Keeps every caller within 1 to 99: 0 becomes 1 and 120 becomes 99.
    _quantity = std::clamp(quantity, minQuantity, maxQuantity);
    refresh();
}

ItemOptions ItemOptionsDialog::result() const {
    ItemOptions out;
    // Walks the groups in dialog order, not in the order of the taps: b chosen in the second group
    // and then a in the first gives a, b.
    for (const auto& g : _groups) {
        auto it = _chosen.find(g.group.id);
        if (it != _chosen.end()) out.modifierIds += it->second;
    }
    out.quantity = _quantity;
    const QString note = _note->text().trimmed();
    // A note of blanks alone leaves the field unset instead of holding an empty string.
    if (!note.isEmpty()) out.note = note;
    return out;
}

void ItemOptionsDialog::refresh() {
    for (const auto& g : _groups) {
        auto it = _chosen.find(g.group.id);
        for (const auto& option : g.options) {
            if (auto* c = _chips.value(option.id)) {
                c->setSelected(it != _chosen.end() && it->second.contains(option.id));
            }
        }
        if (auto* rule = _rules.value(g.group.id)) {
            // A group still short of its minimum shows its rule in the error colour, which points
            // to why the add button is disabled.
            const bool missing = chosenCount(g.group.id) < g.group.minSelect;
            rule->setColorRole(missing ? std::optional(ColorRole::Error) : std::optional(ColorRole::OnSurfaceVariant));
        }
    }
    _quantityText->setText(QString::number(_quantity));
    // Less is off at 1 and more is off at 99, the same limits that setQuantity() clamps to.
    _less->setEnabled(_quantity >= 2);
    _more->setEnabled(_quantity <= maxQuantity - 1);
    _add->setText(QStringLiteral("Agregar  ") + money(unitCents() * _quantity));
    _add->setEnabled(isComplete());
}

QCoro::Task<std::optional<ItemOptions>> showItemOptions(QWidget* screen, QList<ModifierGroupOptions> groups,
                                                        db::Product product) {
    auto* dialog = new ItemOptionsDialog(std::move(groups), std::move(product));
    // The dialog is gone once exec returns; its choice is taken as it closes.
    auto chosen = std::make_shared<std::optional<ItemOptions>>();
    QObject::connect(dialog, &ui::OverlayPanel::finished, dialog, [dialog, chosen](const QVariant& result) {
        // An invalid or false value leaves the choice empty. The shared pointer is held by both
        // this handler and the coroutine, so the value outlives the dialog.
        if (result.isValid() && result.toBool()) *chosen = dialog->result();
    });
    co_await dialog->exec(screen);
    co_return *chosen;
}

}  // namespace qv
