/*
 * Offers signing in and creating an account in one form, showing the half that _create selects.
 * _refresh() turns _create and _busy into visibility, button state and label, so it has to follow
 * each change of either. submit() checks the visible half, sets the busy state, waits for the
 * account notifier and then touches the widgets only if the form is still shown. A successful
 * sign-in changes nothing else here, while a registration opens the screen with the new password.
 */
#include "features/customer/customer_sign_in_form.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/forgot_password_screen.h"
#include "features/customer/gift_card_balance_sheet.h"
#include "features/customer/new_password_screen.h"
#include "features/customer/password_field.h"
#include "features/customer/social_sign_in_buttons.h"
#include "ui/kit/button.h"
#include "ui/kit/navigator.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::customer {

CustomerSignInForm::CustomerSignInForm(Container& container, QWidget* parent) : QWidget(parent), _container(container) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The order matters: index 0 is signing in and index 1 creating an account, as setCreateMode()
    // and the change handler assume.
    _mode = new ui::SegmentedButton({QStringLiteral("Ya tengo cuenta"), QStringLiteral("Crear cuenta")});
    column->addWidget(_mode);

    _createPart = new QWidget;
    auto* create = new QVBoxLayout(_createPart);
    create->setContentsMargins(0, 0, 0, 0);
    create->setSpacing(12);
    _name = new ui::TextField(QStringLiteral("Nombre"));
    _name->setMaxLength(80, false);
    _name->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    create->addWidget(_name);
    _phone = new ui::TextField(QStringLiteral("Teléfono"));
    _phone->setHint(QStringLiteral("+504 9999-0000"));
    _phone->setInputKind(ui::TextField::InputKind::Phone);
    _phone->setMaxLength(30, false);
    create->addWidget(_phone);
    _email = new ui::TextField(QStringLiteral("Correo (opcional)"));
    _email->setHelper(QStringLiteral("Para mandarte la contraseña y recuperarla tú mismo."));
    _email->setInputKind(ui::TextField::InputKind::Email);
    _email->setMaxLength(120, false);
    create->addWidget(_email);
    auto* noPassword = new ui::Text(
        QStringLiteral("No tienes que inventar contraseña: te damos una fácil de leer y queda guardada en este teléfono."),
        TextRole::BodySmall);
    noPassword->setColorRole(ColorRole::OnSurfaceVariant);
    noPassword->setWordWrap(true);
    create->addWidget(noPassword);
    column->addWidget(_createPart);

    _signInPart = new QWidget;
    auto* signIn = new QVBoxLayout(_signInPart);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(12);
    _login = new ui::TextField(QStringLiteral("Teléfono o correo"));
    _login->setInputKind(ui::TextField::InputKind::Email);
    _login->setMaxLength(120, false);
    signIn->addWidget(_login);
    _password = new PasswordField(QStringLiteral("Contraseña"));
    signIn->addWidget(_password);
    _forgot = new ui::Button(QStringLiteral("¿Olvidaste tu contraseña?"), ui::Button::Variant::Text);
    signIn->addWidget(_forgot, 0, Qt::AlignRight);
    column->addWidget(_signInPart);

    _error = new ui::Text(QString(), TextRole::BodyMedium);
    _error->setColorRole(ColorRole::Error);
    _error->setWordWrap(true);
    // Hidden while empty, so the layout gives it neither height nor spacing.
    _error->hide();
    column->addWidget(_error);
    _submit = new ui::Button(QStringLiteral("Entrar"), ui::Button::Variant::Filled);
    _submit->setMinimumHeight(48);
    column->addWidget(_submit);
    _social = new SocialSignInButtons(container);
    column->addWidget(_social);
    auto* benefits = new ui::Text(
        QStringLiteral("Con tu cuenta puedes pedir para recoger o a domicilio, ver tus pedidos y juntar puntos."),
        TextRole::BodyMedium);
    benefits->setAlignment(Qt::AlignCenter);
    benefits->setWordWrap(true);
    benefits->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(benefits);
    auto* giftCard = new ui::Button(QStringLiteral("card_giftcard"), QStringLiteral("Consultar saldo de tarjeta de regalo"),
                                    ui::Button::Variant::Text);
    connect(giftCard, &QPushButton::clicked, this, [this] { detach(showGiftCardSheet(_container, this)); });
    column->addWidget(giftCard, 0, Qt::AlignHCenter);

    connect(_mode, &ui::SegmentedButton::currentChanged, this, [this](int index) { setCreateMode(index == 1); });
    connect(_submit, &QPushButton::clicked, this, [this] {
        if (!_busy) detach(submit());
    });
    // Enter submits from the last field of each half; name, phone and login are not connected.
    connect(_email, &ui::TextField::submitted, this, [this] { detach(submit()); });
    connect(_password, &PasswordField::submitted, this, [this] { detach(submit()); });
    connect(_forgot, &QPushButton::clicked, this, [this] {
        const QString login = _login->text().trimmed();
        // A blank or all-space login is passed as no value rather than as an empty string.
        detach(ui::Navigator::of(this)->push(
            new ForgotPasswordScreen(_container, login.isEmpty() ? std::nullopt : std::optional<QString>(login))));
    });
    // Hides the registration half and sets the first label, as _create starts false.
    _refresh();
}

void CustomerSignInForm::setCreateMode(bool create) {
    _create = create;
    // The selector's change signal also leads here, so the index is written only when it differs.
    // A call from code moves the selector, and a tap does not write its index back.
    if (_mode->currentIndex() != (create ? 1 : 0)) _mode->setCurrentIndex(create ? 1 : 0);
    // A message about one half would make no sense above the other.
    _setError(QString());
    _refresh();
}

void CustomerSignInForm::_refresh() {
    _createPart->setVisible(_create);
    _signInPart->setVisible(!_create);
    _submit->setEnabled(!_busy);
    // Busy wins over the mode: while an account is being created the label is "Un momento…", not
    // "Crear mi cuenta".
    _submit->setText(_busy ? QStringLiteral("Un momento…")
                           : (_create ? QStringLiteral("Crear mi cuenta") : QStringLiteral("Entrar")));
}

QString CustomerSignInForm::errorText() const { return _error->text(); }

void CustomerSignInForm::_setError(const QString& text) {
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
}

QCoro::Task<void> CustomerSignInForm::submit() {
    const QString email = _email->text().trimmed();
    // Only the current mode's fields are checked, so text left in the hidden half cannot block
    // sending.
    if (_create && (_name->text().trimmed().isEmpty() || _phone->text().trimmed().isEmpty())) {
        _setError(QStringLiteral("Escribe tu nombre y tu teléfono."));
        co_return;
    }
    // A light check on an optional field: empty passes, "ana" is refused and "ana@x" goes on to
    // the server.
    if (_create && !email.isEmpty() && !email.contains(QLatin1Char('@'))) {
        _setError(QStringLiteral("Revisa el correo: le falta la @."));
        co_return;
    }
    // The password is not trimmed, because spaces may be part of it.
    if (!_create && (_login->text().trimmed().isEmpty() || _password->text().isEmpty())) {
        _setError(QStringLiteral("Escribe tu teléfono o correo y tu contraseña."));
        co_return;
    }
    _busy = true;
    _setError(QString());
    _refresh();
    ui::StillShown shown(this);
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    // Local references, because after a wait the form may be gone and _container could no longer
    // be read through it. The container itself has to live on.
    Container& container = _container;
    CustomerAccountNotifier& account = container.notifier(customerAccountProvider);
    std::exception_ptr unexpected;
    try {
        if (_create) {
            const QString password = co_await account.registerCustomer(_name->text(), _phone->text(), email);
            // Tests the navigator and not the form: the customer has not seen this password yet,
            // so it must appear even if the form went away during the registration.
            if (navigator) {
                detach(navigator->push(new NewPasswordScreen(
                    container, password, email.isEmpty() ? std::nullopt : std::optional<QString>(email))));
            }
        } else {
            co_await account.login(_login->text(), _password->text());
        }
    } catch (const ApiException& e) {
        // The form may have gone during the wait, and its error label with it.
        if (shown) _setError(e.message());
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    // _busy and the widgets belong to the form, so nothing below may run once it is gone.
    if (!shown) co_return;
    _busy = false;
    _refresh();
    // Comes after _refresh(), so the button is usable again before the exception leaves.
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
