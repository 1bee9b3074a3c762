/*
 * Builds a module's card and lets one fact, whether it was given an `onTap`, decide how it
 * behaves. With one, a tap runs it; without one, the constructor adds the phase line and `tap`
 * shows the not-built message in the message bar, if there is one around the card.
 */
#include "features/home/module_card.h"

#include "features/home/module_screens.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/text.h"

#include <QVBoxLayout>

namespace qv::features {

ModuleCard::ModuleCard(AppModule module, std::function<void()> onTap, QWidget* parent)
    : ui::Card(parent), _module(module), _onTap(std::move(onTap)) {
    setTappable(true);
    setClipsContent(true);
    setAccessibleName(label(module));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* title = new ui::Text(label(module), TextRole::TitleLarge);
    title->setElided(true);
    column->addWidget(title);
    auto* body = new ui::Text(description(module), TextRole::BodyMedium);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The text's own height is ignored, so a long description takes the space left over instead of
    // making the card taller.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(body, 1);
    // Tests the member, since the parameter has been moved from.
    if (!_onTap) {
        _phase = new ui::Text(QStringLiteral("Fase ") + QString::number(phase(module)), TextRole::LabelSmall);
        column->addWidget(_phase);
    }
    connect(this, &ui::Card::clicked, this, &ModuleCard::tap);
}

void ModuleCard::tap() {
    if (_onTap) {
        _onTap();
        return;
    }
    if (auto* bar = ui::MessageBar::of(this)) {
        bar->hideMessage();
        bar->showText(ModuleScreens::notBuiltMessage(_module));
    }
}

}  // namespace qv::features
