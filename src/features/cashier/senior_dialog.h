#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/benefit_settings.h"
#include "ui/kit/dialog.h"

#include <QStringList>

#include <optional>

namespace qv::ui {
class SegmentedButton;
class Text;
class TextField;
}  // namespace qv::ui

class QCheckBox;

namespace qv {

// What the senior dialog gives: who, which lines, and which of the two legal discounts.
struct SeniorInput {
    bool fourthAge = false;
    QStringList lineIds;
    QString fullName;
    QString identityNumber;
};

// The legal discount for a third- or fourth-age person on the lines that person consumed.
class SeniorDialog : public ui::Dialog {
    Q_OBJECT
public:
    SeniorDialog(QList<db::OrderItem> items, BenefitSettings settings, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<SeniorInput>> ask(QWidget* screen, QList<db::OrderItem> items,
                                                       BenefitSettings settings);

    ui::SegmentedButton* kindSelector() const { return _kind; }
    ui::TextField* nameField() const { return _name; }
    ui::TextField* identityField() const { return _identity; }
    QCheckBox* lineCheck(int index) const { return _checks.value(index); }
    ui::Text* estimateLabel() const { return _estimate; }
    ui::Button* applyButton() const { return _apply; }
    SeniorInput input() const;

private:
    void refresh();

    QList<db::OrderItem> _items;
    BenefitSettings _settings;
    QStringList _chosen;  // in the order of choosing
    ui::SegmentedButton* _kind;
    ui::TextField* _name;
    ui::TextField* _identity;
    QList<QCheckBox*> _checks;
    ui::Text* _estimate;
    ui::Button* _apply;
};

}  // namespace qv
