#pragma once

#include "features/orders/item_options.h"
#include "features/orders/modifier_group_options.h"
#include "ui/kit/dialog.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

#include <map>
#include <optional>

namespace qv {

namespace ui {
class Chip;
class Text;
class TextArea;
}  // namespace ui

// Choosing a product's options group by group, a kitchen note and a quantity. "Agregar" is
// enabled once every group has its minimum; its label carries the price of what is chosen.
class ItemOptionsDialog : public ui::Dialog {
    Q_OBJECT
public:
    ItemOptionsDialog(QList<ModifierGroupOptions> groups, db::Product product, QWidget* parent = nullptr);

    // "Elige 2", "Elige de 1 a 3", "Opcional", "Opcional, hasta 3".
    static QString ruleText(qint64 minSelect, qint64 maxSelect);
    // "Papas  +L 25.00", or the bare name for an option without price.
    static QString optionLabel(const db::Modifier& option);

    // A tap on an option's chip.
    void toggle(qint64 groupId, qint64 optionId);
    bool isComplete() const;
    qint64 unitCents() const;
    int quantity() const { return _quantity; }
    void setQuantity(int quantity);
    ItemOptions result() const;

    ui::Chip* chip(qint64 optionId) const { return _chips.value(optionId); }
    ui::Text* ruleLabel(qint64 groupId) const { return _rules.value(groupId); }
    ui::TextArea* noteField() const { return _note; }
    ui::Button* lessButton() const { return _less; }
    ui::Button* moreButton() const { return _more; }
    ui::Button* addButton() const { return _add; }
    ui::Text* quantityText() const { return _quantityText; }

    static constexpr int minQuantity = 1;
    static constexpr int maxQuantity = 99;
    static constexpr int noteMaxLength = 255;
    static constexpr int noteLines = 6;

protected:
    bool event(QEvent* event) override;

private:
    QList<qint64>& chosenOf(qint64 groupId);
    qint64 chosenCount(qint64 groupId) const;
    void refresh();

    QList<ModifierGroupOptions> _groups;
    db::Product _product;
    std::map<qint64, QList<qint64>> _chosen;  // group id -> option ids in the order chosen
    int _quantity = minQuantity;
    QHash<qint64, ui::Chip*> _chips;
    QHash<qint64, ui::Text*> _rules;
    ui::TextArea* _note = nullptr;
    ui::Button* _less = nullptr;
    ui::Button* _more = nullptr;
    ui::Text* _quantityText = nullptr;
    ui::Button* _add = nullptr;
};

// Shows the options dialog over `screen`: the choice, or nothing when cancelled or dismissed.
QCoro::Task<std::optional<ItemOptions>> showItemOptions(QWidget* screen, QList<ModifierGroupOptions> groups,
                                                        db::Product product);

}  // namespace qv
