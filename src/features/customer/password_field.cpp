/*
 * Wraps a password TextField and puts an eye action at the end of its line edit. Pressing the eye
 * runs toggle(), which flips _revealed and calls refresh(), the one place that turns the flag into
 * echo mode, tooltip and icon. The text itself stays in the TextField.
 */
#include "features/customer/password_field.h"

#include "ui/kit/material_icons.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include <QAction>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::customer {

PasswordField::PasswordField(const QString& label, const QString& note, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _field = new ui::TextField(label);
    _field->setInputKind(ui::TextField::InputKind::Password);
    if (!note.isEmpty()) _field->setHelper(note);
    _field->setMaxLength(128, false);
    // Asks on-screen keyboards not to suggest, store or capitalise what is typed, which the echo
    // mode alone doesn't cover once the text is revealed.
    _field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                                            Qt::ImhNoAutoUppercase);
    layout->addWidget(_field);
    _eye = _field->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(_eye, &QAction::triggered, this, [this] { toggle(); });
    connect(_field, &ui::TextField::submitted, this, [this] { emit submitted(); });
    // The icon is tinted with a theme colour when it is made, so a theme change has to make it
    // again.
    ThemeController::onChange(this, [this] { refresh(); });
    refresh();
}

QString PasswordField::text() const { return _field->text(); }
void PasswordField::setText(const QString& text) { _field->setText(text); }

void PasswordField::toggle() {
    _revealed = !_revealed;
    refresh();
}

void PasswordField::refresh() {
    _field->lineEdit()->setEchoMode(_revealed ? QLineEdit::Normal : QLineEdit::Password);
    _eye->setToolTip(_revealed ? QStringLiteral("Ocultar") : QStringLiteral("Mostrar"));
    _eye->setText(_eye->toolTip());
    _eye->setIcon(ui::MaterialIcons::icon(_revealed ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                          ThemeController::current().colors.onSurfaceVariant, 20));
}

}  // namespace qv::customer
