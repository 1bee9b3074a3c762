/*
 * Stacks an icon and a word-wrapped message, both in the muted on-surface colour, between two
 * equal stretches that keep them in the middle at whatever height the view gets. The message label
 * is kept so text() can read it back.
 */
#include "features/host/empty_view.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"

#include <QVBoxLayout>

namespace qv::hoststand {

EmptyView::EmptyView(const QString& iconName, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new ui::IconView(iconName, 64);
    icon->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    _text = new ui::Text(text, TextRole::BodyLarge);
    _text->setColorRole(ColorRole::OnSurfaceVariant);
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    column->addWidget(_text);
    column->addStretch();
}

QString EmptyView::text() const { return _text->text(); }

}  // namespace qv::hoststand
