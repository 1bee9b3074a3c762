/*
 * Collects who gets an age discount and on which order lines, and gives the answer as a
 * SeniorInput, or nothing when the dialog ends without applying. Each change of age group, name,
 * identity or ticked line leads to refresh(), which recalculates the estimate and decides whether
 * the discount can be applied. ask() is the entry for callers: it shows the dialog, waits for it
 * and returns what input() gave at the moment of applying.
 */
#include "features/cashier/senior_dialog.h"

#include "features/cashier/dialog_scroll.h"
#include "features/orders/money.h"
#include "features/orders/quantity_label.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace qv {

SeniorDialog::SeniorDialog(QList<db::OrderItem> items, BenefitSettings settings, QWidget* parent)
    : ui::Dialog(QStringLiteral("Descuento de tercera y cuarta edad"), parent),
      _items(std::move(items)),
      _settings(std::move(settings)) {
    setObjectName("seniorDialog");
    setPanelWidth(460);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The order matters: input() and refresh() both take index 1 as the fourth age. The labels
    // show whole percents, while the estimate uses the setting as it is.
    _kind = new ui::SegmentedButton(
        {QStringLiteral("Tercera edad · %1 %").arg(std::llround(_settings.seniorPercent)),
         QStringLiteral("Cuarta edad · %1 %").arg(std::llround(_settings.fourthAgePercent))});
    _name = new ui::TextField(QStringLiteral("Nombre completo"));
    _identity = new ui::TextField(QStringLiteral("Número de identidad o carné"));
    column->addWidget(_kind, 0, Qt::AlignLeft);
    column->addWidget(_name);
    column->addWidget(_identity);
    column->addWidget(new ui::Text(QStringLiteral("¿Qué consumió esta persona?"), TextRole::TitleSmall));
    for (const db::OrderItem& item : _items) {
        auto* row = new QHBoxLayout;
        auto* check = new QCheckBox(QStringLiteral("%1 × %2").arg(quantityLabel(item.quantity), item.productName));
        auto* amount = new ui::Text(money(item.totalCents), TextRole::BodyMedium);
        row->addWidget(check, 1);
        row->addWidget(amount);
        column->addLayout(row);
        _checks.append(check);
        const QString id = item.id;
        // The id is captured by value because the loop variable ends with its iteration. Removing
        // before appending keeps each id at most once and puts a line ticked again at the end:
        // ticking A and B, then unticking and ticking A, gives B, A.
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            _chosen.removeAll(id);
            if (on) _chosen.append(id);
            refresh();
        });
    }
    _estimate = new ui::Text({}, TextRole::BodyLarge);
    _estimate->setWeight(600);
    column->addWidget(_estimate);

    setContent(dialogScroll(content, 480));
    setInitialFocus(_name->lineEdit());

    addAction(QStringLiteral("Cancelar"), QVariant());
    _apply = addAction(QStringLiteral("Aplicar descuento"), true, ui::Button::Variant::Filled);
    connect(_kind, &ui::SegmentedButton::currentChanged, this, [this] { refresh(); });
    connect(_name, &ui::TextField::textChanged, this, [this] { refresh(); });
    connect(_identity, &ui::TextField::textChanged, this, [this] { refresh(); });
    // Sets the first state: with no line chosen yet, the estimate is hidden and the apply button
    // disabled.
    refresh();
}

// Names and identities are trimmed here, so one made only of spaces counts as empty in refresh().
SeniorInput SeniorDialog::input() const {
    return {_kind->currentIndex() == 1, _chosen, _name->text().trimmed(), _identity->text().trimmed()};
}

void SeniorDialog::refresh() {
    qint64 chosenTotal = 0;
    // Sums whole line totals in cents; a line is either fully included or left out, whatever its
    // quantity.
    for (const db::OrderItem& item : _items)
        if (_chosen.contains(item.id)) chosenTotal += item.totalCents;
    const double percent = _kind->currentIndex() == 1 ? _settings.fourthAgePercent : _settings.seniorPercent;
    _estimate->setVisible(chosenTotal > 0);
    // Rounded once on the sum, halves away from zero: 10050 cents at 25 percent is 2512.5 and
    // becomes 2513.
    _estimate->setText(QStringLiteral("Descuento aproximado: ") +
                       money(std::llround(static_cast<double>(chosenTotal) * percent / 100.0)));
    const SeniorInput in = input();
    _apply->setEnabled(!in.lineIds.isEmpty() && !in.fullName.isEmpty() && !in.identityNumber.isEmpty());
}

QCoro::Task<std::optional<SeniorInput>> SeniorDialog::ask(QWidget* screen, QList<db::OrderItem> items,
                                                          BenefitSettings settings) {
    auto* dialog = new SeniorDialog(std::move(items), std::move(settings));
    // Shared by the click handler and this coroutine. It stays empty unless the apply button is
    // clicked, so cancelling returns no value.
    auto picked = std::make_shared<std::optional<SeniorInput>>();
    // Drops the connections from this click to the dialog, so that the handler below decides the
    // order: read the fields first, then finish.
    QObject::disconnect(dialog->applyButton(), &QPushButton::clicked, dialog, nullptr);
    connect(dialog->applyButton(), &QPushButton::clicked, dialog, [dialog, picked] {
        *picked = dialog->input();
        dialog->finish(true);
    });
    co_await dialog->exec(screen);
    co_return *picked;
}

}  // namespace qv
