/*
 * Builds a heading row in which the title takes all the width the optional icon leaves.
 */
#include "features/customer/section_title.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>

namespace qv::customer {

SectionTitle::SectionTitle(const QString& title, const QString& iconName, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 20, 0, 10);
    row->setSpacing(8);
    // An empty name adds no icon, so the title starts at the left edge without a gap.
    if (!iconName.isEmpty()) {
        auto* icon = new ui::IconView(iconName, 20);
        icon->setColorRole(ColorRole::Primary);
        row->addWidget(icon);
    }
    _title = new ui::Text(title, TextRole::TitleLarge);
    row->addWidget(_title, 1);
}

}  // namespace qv::customer
