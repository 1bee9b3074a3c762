/*
 * Lets a person type the server address, branch code and terminal code, and passes them on once
 * they pass local checks. The constructor fills the fields from what is already known, and save()
 * validates, cleans and hands the values to the callback. Storing them is left to that callback.
 */
#include "features/start/manual_form.h"

#include "core/setup/server_address.h"
#include "features/start/connect_wizard.h"
#include "ui/kit/button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::features {

namespace {

// Codes are typed in capitals.
void typeInCapitals(ui::TextField* field) {
    // textEdited fires for typing but not for setText(), so the replacement below does not call
    // this handler again. Initial codes set by the constructor therefore skip it too, and save()
    // capitalises once more.
    QObject::connect(field->lineEdit(), &QLineEdit::textEdited, field, [field](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        // setText() moves the cursor to the end, so its place is kept. Typing x between A and B
        // gives AxB with the cursor at 2; the new text AXB would leave it at 3, and the next
        // letter would land in the wrong spot.
        const int cursor = field->lineEdit()->cursorPosition();
        field->lineEdit()->setText(upper);
        field->lineEdit()->setCursorPosition(cursor);
    });
}

// Returns the message to show, or nothing when the text is acceptable. Text made only of spaces
// counts as empty.
std::optional<QString> required(const QString& text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("Obligatorio");
    return std::nullopt;
}

}  // namespace

ManualForm::ManualForm(const std::optional<TerminalConfig>& initial, const std::optional<QString>& server, Save onSave,
                       std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _onSave(std::move(onSave)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    column->addWidget(new ui::Text(QStringLiteral("Registrar esta terminal"), TextRole::TitleLarge));
    auto* where = new ui::Text(QStringLiteral("Los códigos están en el panel, en Local → Conectar aparatos."),
                               TextRole::BodyMedium);
    where->setWordWrap(true);
    where->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(where);

    _url = new ui::TextField(QStringLiteral("Dirección del servidor"));
    _url->setHint(ConnectWizard::exampleServer);
    _url->setInputKind(ui::TextField::InputKind::Email);  // an address keyboard: no capitals, no correction
    // An address passed in by the caller wins over the one in the stored configuration; with
    // neither, the field starts empty.
    _url->setText(server ? *server : initial ? initial->serverUrl : QString());
    column->addWidget(_url);

    _branch = new ui::TextField(QStringLiteral("Código de sucursal"));
    _branch->setHint(QStringLiteral("CEN"));
    _branch->setText(initial ? initial->branchCode : QString());
    typeInCapitals(_branch);
    column->addWidget(_branch);

    _terminal = new ui::TextField(QStringLiteral("Código de terminal"));
    _terminal->setHint(QStringLiteral("M1"));
    _terminal->setText(initial ? initial->terminalCode : QString());
    typeInCapitals(_terminal);
    column->addWidget(_terminal);

    _save = new ui::Button(QStringLiteral("Guardar"), ui::Button::Variant::Filled);
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(_save);

    _back = new ui::Button(QStringLiteral("Volver"), ui::Button::Variant::Text);
    connect(_back, &QPushButton::clicked, this, [onBack] {
        if (onBack) onBack();
    });
    column->addWidget(_back, 0, Qt::AlignHCenter);
}

// All the checks run before the early return, so every wrong field shows its message at once.
// Passing an empty optional to setError() matters as well: it replaces the message left by an
// earlier attempt.
void ManualForm::save() {
    const std::optional<QString> server = normalizeServer(_url->text());
    const auto urlError = server ? std::nullopt : std::optional<QString>(QStringLiteral("Debe empezar con http:// o https://"));
    const auto branchError = required(_branch->text());
    const auto terminalError = required(_terminal->text());
    _url->setError(urlError);
    _branch->setError(branchError);
    _terminal->setError(terminalError);
    if (urlError || branchError || terminalError) return;
    // server holds a value here, since an empty one would have set urlError and returned. Codes
    // are trimmed again because required() trims only for its own test: " cen " is passed on as
    // "CEN".
    if (_onSave) _onSave(*server, _branch->text().trimmed().toUpper(), _terminal->text().trimmed().toUpper());
}

}  // namespace qv::features
