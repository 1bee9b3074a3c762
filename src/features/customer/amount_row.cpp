/*
 * Builds one label and amount row as a widget without a parent, so the caller must place it in a
 * layout or otherwise own it.
 */
#include "features/customer/amount_row.h"

#include "ui/kit/text.h"

#include <QHBoxLayout>

namespace qv::customer {

QWidget* amountRow(const QString& label, const QString& value, std::optional<ColorRole> color, TextRole role) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* l = new ui::Text(label, role);
    auto* v = new ui::Text(value, role);
    v->setWeight(600);
    if (color) {
        l->setColorRole(*color);
        v->setColorRole(*color);
    }
    // The label takes all spare width, which pushes the amount to the right edge.
    layout->addWidget(l, 1);
    layout->addWidget(v);
    return row;
}

}  // namespace qv::customer
