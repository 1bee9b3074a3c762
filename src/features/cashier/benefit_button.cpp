/*
 * Builds the tile and lets the presence of an action decide whether it is enabled, tappable and
 * fully opaque.
 */
#include "features/cashier/benefit_button.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

BenefitButton::BenefitButton(const QString& iconName, const QString& title, QColor accent, QWidget* parent)
    : ui::Card(parent) {
    setTone(ui::Card::Tone::Neutral);
    setRadius(16);
    setMinimumWidth(150);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 16, 10);
    row->setSpacing(10);
    _icon = new ui::IconView(iconName, 24);
    _icon->setColor(accent);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title = new ui::Text(title, TextRole::LabelLarge);
    _title->setWeight(600);
    _subtitle = new ui::Text({}, TextRole::BodySmall);
    _subtitle->setColorRole(ColorRole::OnSurfaceVariant);
    _subtitle->setVisible(false);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    // Must be installed before the setAction call below, which casts graphicsEffect() without a
    // null check. The widget owns the effect.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));
    // Connected once; `_action` is looked up at each click, so setAction can replace it without
    // reconnecting. Calling an empty std::function would throw, hence the test.
    connect(this, &ui::Card::clicked, this, [this] {
        if (_action) _action();
    });
    // Starts disabled and faded until the caller supplies an action.
    setAction({});
}

void BenefitButton::setTitle(const QString& title) { _title->setText(title); }

void BenefitButton::setSubtitle(const QString& subtitle) {
    _subtitle->setText(subtitle);
    // Hidden when empty, so it takes no height in the layout.
    _subtitle->setVisible(!subtitle.isEmpty());
}

void BenefitButton::setAction(std::function<void()> action) {
    _action = std::move(action);
    // Read from the member, since `action` has been moved from.
    const bool enabled = static_cast<bool>(_action);
    setEnabled(enabled);
    setTappable(enabled);
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(enabled ? 1.0 : 0.4);
}

QString BenefitButton::title() const { return _title->text(); }
QString BenefitButton::subtitle() const { return _subtitle->text(); }

}  // namespace qv
