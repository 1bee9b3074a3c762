/*
 * Builds a modal prompt with one text field and turns its outcome into an optional string. The
 * confirm button and the field's own submit signal both lead to submit(), which ends the dialog
 * with the text that ask() is awaiting.
 */
#include "features/cashier/code_dialog.h"

#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QVBoxLayout>

namespace qv {

CodeDialog::CodeDialog(const QString& iconName, const QString& label, const QString& title, QWidget* parent)
    : ui::Dialog(QString(), parent) {
    setObjectName("codeDialog");
    setPanelWidth(380);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* icon = new ui::IconView(iconName, 32);
    icon->setColorRole(ColorRole::Primary);
    auto* heading = new ui::Text(title, TextRole::HeadlineSmall);
    heading->setAlignment(Qt::AlignHCenter);
    _field = new ui::TextField(label);
    // Codes are printed in capitals; the keyboard hint does not change what is typed.
    _field->lineEdit()->setInputMethodHints(Qt::ImhPreferUppercase);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(heading);
    column->addWidget(_field);
    setContent(content);
    setInitialFocus(_field->lineEdit());
    // The invalid QVariant is what ask() reads as a cancel.
    addAction(QStringLiteral("Cancelar"), QVariant());
    ui::Button* check = addAction(QStringLiteral("Revisar"), true, ui::Button::Variant::Filled);
    // Must run before the connect below, since it drops every clicked handler bound to this
    // dialog. A button still finishing with its `true` value would reach ask() as the text "true".
    QObject::disconnect(check, &QPushButton::clicked, this, nullptr);
    connect(check, &QPushButton::clicked, this, [this] { submit(); });
    connect(_field, &ui::TextField::submitted, this, [this] { submit(); });
}

// Only outer spaces go and case is kept: " ab12 " gives "ab12".
void CodeDialog::submit() {
    _field->lineEdit()->clearFocus();
    finish(_field->text().trimmed());
}

QCoro::Task<std::optional<QString>> CodeDialog::ask(QWidget* screen, const QString& iconName, const QString& label,
                                                    const QString& title) {
    auto* dialog = new CodeDialog(iconName, label, title);
    const QVariant result = co_await dialog->exec(screen);
    // A blank field still counts as an answer: it yields an empty string, not nullopt, so callers
    // must handle both.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

}  // namespace qv
