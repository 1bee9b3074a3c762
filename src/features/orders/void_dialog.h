#pragma once

#include "ui/kit/dialog.h"

#include <QCoroTask>

#include <optional>

namespace qv {

namespace ui {
class Chip;
class TextField;
}  // namespace ui

// Asks why a sent line is voided: a reason chip or a typed reason of at least 3 characters.
class VoidDialog : public ui::Dialog {
    Q_OBJECT
public:
    // `lineText` is "2 × Café"; `prepared` when the kitchen had started it.
    VoidDialog(const QString& lineText, bool prepared, QWidget* parent = nullptr);

    static const QStringList& reasons();

    ui::TextField* reasonField() const { return _field; }
    ui::Chip* chip(int index) const { return _chips.value(index); }
    ui::Button* voidButton() const { return _void; }

    // The trimmed reason, or nothing when not voided.
    static QCoro::Task<std::optional<QString>> ask(QWidget* screen, const QString& lineText, bool prepared);

private:
    void refresh();

    ui::TextField* _field;
    QList<ui::Chip*> _chips;
    ui::Button* _void;
};

}  // namespace qv
