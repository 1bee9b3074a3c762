/*
 * Walks a customer through getting a new password on three stacked pages, where the page shown
 * follows from the stored recovery result. ask() sends the login and stores the answer, which
 * leads either to the code page or to the restaurant page; reset() sends the code and the new
 * password and then closes the screen. Both go through _run(), which owns the busy state and the
 * error text. Their requests can outlive the screen, so everything after an await checks that the
 * screen still exists before touching it.
 */
#include "features/customer/forgot_password_screen.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/centered_column.h"
#include "features/customer/gradient_header.h"
#include "features/customer/password_field.h"
#include "features/customer/whats_app_uri.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/url_launcher.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv::customer {
namespace {
// The layout installs itself on the page it is given. Each of the three step pages gets it, so
// they share one spacing and have no margins of their own.
QVBoxLayout* stepColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    return column;
}
}  // namespace

ForgotPasswordScreen::ForgotPasswordScreen(Container& container, const std::optional<QString>& login, QWidget* parent)
    : ui::Page(QStringLiteral("Recuperar contraseña"), parent), _container(container) {
    auto* content = new QWidget;
    _steps = new QStackedWidget;
    centerInPage(content, _steps, 480, 20);
    // Makes a hidden error label and registers it in _errors. The ask and code pages each place
    // one, so _setError() can write to both without knowing which page is in front.
    auto errorLine = [this] {
        auto* t = new ui::Text(QString(), TextRole::BodyMedium);
        t->setColorRole(ColorRole::Error);
        t->setWordWrap(true);
        t->hide();
        _errors.append(t);
        return t;
    };

    // Ask step.
    _askPage = new QWidget;
    auto* ask = stepColumn(_askPage);
    auto* intro = new ui::Text(QStringLiteral("Escribe el teléfono o el correo de tu cuenta. Si tienes correo, te mandamos "
                                              "un código para poner una contraseña nueva."),
                               TextRole::BodyLarge);
    intro->setWordWrap(true);
    ask->addWidget(intro);
    _login = new ui::TextField(QStringLiteral("Teléfono o correo"));
    _login->setInputKind(ui::TextField::InputKind::Email);
    _login->setMaxLength(120, false);
    _login->setText(login.value_or(QString()));
    ask->addWidget(_login);
    ask->addWidget(errorLine());
    _askButton = new ui::Button(QStringLiteral("Mandarme un código"), ui::Button::Variant::Filled);
    _askButton->setMinimumHeight(48);
    ask->addWidget(_askButton);
    ask->addStretch();
    // A slot cannot await, so the coroutine is handed to detach(). The explicit this-> is needed
    // because the local layout variable named ask hides the method inside this constructor.
    connect(_askButton, &QPushButton::clicked, this, [this] { detach(this->ask()); });
    connect(_login, &ui::TextField::submitted, this, [this] { detach(this->ask()); });

    // Code step.
    _codePage = new QWidget;
    auto* code = stepColumn(_codePage);
    auto* card = new ui::Card;
    card->setTone(ui::Card::Tone::Secondary);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 14, 16, 14);
    cardRow->setSpacing(12);
    cardRow->addWidget(new ui::IconView(QStringLiteral("mark_email_unread"), 28), 0, Qt::AlignTop);
    auto* cardTexts = new QVBoxLayout;
    cardTexts->addWidget(new ui::Text(QStringLiteral("Revisa tu correo"), TextRole::TitleMedium));
    _codeSubtitle = new ui::Text(QString(), TextRole::BodyMedium);
    _codeSubtitle->setWordWrap(true);
    cardTexts->addWidget(_codeSubtitle);
    cardRow->addLayout(cardTexts, 1);
    code->addWidget(card);
    _code = new ui::TextField(QStringLiteral("Código"));
    _code->setInputKind(ui::TextField::InputKind::Number);
    _code->setMaxLength(6, false);
    // Only digits can be typed, six at most. The lower bound of 0 lets the field be emptied while
    // editing, so a short code such as "123" gets this far and is turned down by reset() instead.
    _code->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), _code));
    code->addWidget(_code);
    _newPassword = new PasswordField(QStringLiteral("Contraseña nueva"), QStringLiteral("Mínimo 8 caracteres"));
    code->addWidget(_newPassword);
    code->addWidget(errorLine());
    _resetButton = new ui::Button(QStringLiteral("Guardar y entrar"), ui::Button::Variant::Filled);
    _resetButton->setMinimumHeight(48);
    code->addWidget(_resetButton);
    _againButton = new ui::Button(QStringLiteral("No me llegó: pedir otro código"), ui::Button::Variant::Text);
    code->addWidget(_againButton);
    code->addStretch();
    connect(_resetButton, &QPushButton::clicked, this, [this] { detach(reset()); });
    connect(_newPassword, &PasswordField::submitted, this, [this] { detach(reset()); });
    // Dropping the recovery result is what leads back to the first page, because step() derives
    // the page from it. It must come before _showStep(). The login field is not cleared, so the
    // same account can be asked for again.
    connect(_againButton, &QPushButton::clicked, this, [this] {
        _recovery.reset();
        _setError(QString());
        _showStep();
    });

    // Restaurant step.
    _restaurantPage = new QWidget;
    auto* restaurant = stepColumn(_restaurantPage);
    restaurant->addWidget(new GradientHeader(
        QStringLiteral("Pídela en el restaurante"),
        QStringLiteral("Tu cuenta no tiene correo, así que la contraseña nueva te la da el restaurante: pídela en el "
                       "local o escríbenos y te la mandamos por WhatsApp."),
        QStringLiteral("storefront")));
    _whatsApp = new ui::Button(QStringLiteral("chat"), QStringLiteral("Pedirla por WhatsApp"), ui::Button::Variant::Filled);
    _whatsApp->setMinimumHeight(48);
    // Stays hidden until the menu watch below reports a number; that watch can also hide it again
    // if a later menu has none.
    _whatsApp->hide();
    restaurant->addWidget(_whatsApp);
    _gotIt = new ui::Button(QStringLiteral("Ya me la dieron: entrar"), ui::Button::Variant::Outlined);
    _gotIt->setMinimumHeight(48);
    restaurant->addWidget(_gotIt);
    auto* tip = new ui::Text(QStringLiteral("Consejo: cuando entres, agrega tu correo en Mi cuenta para recuperarla tú "
                                            "mismo la próxima vez."),
                             TextRole::BodyMedium);
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    restaurant->addWidget(tip);
    restaurant->addStretch();
    connect(_gotIt, &QPushButton::clicked, this, [this] { finish(); });
    connect(_whatsApp, &QPushButton::clicked, this, [this] {
        // The menu is read again at the click instead of being kept from the watch, so the current
        // number is used. Without a menu or a number the click does nothing.
        const AsyncValue<CustomerMenu> loaded = _container.read(customerMenuProvider);
        const CustomerMenu* menu = loaded.valueOrNull();
        if (!menu || !menu->whatsapp) return;
        const QString text = QStringLiteral("Hola, olvidé la contraseña de mi cuenta (%1). ¿Me pueden dar una nueva?")
                                 .arg(_login->text().trimmed());
        _container.read(ui::urlLauncherProvider).open(whatsAppUri(*menu->whatsapp, text));
    });
    // The chat button only once the branch's menu is known to have a WhatsApp number.
    container.watch(customerMenuProvider, this, [this](const AsyncValue<CustomerMenu>& menu) {
        const CustomerMenu* m = menu.valueOrNull();
        _whatsApp->setVisible(m && m->whatsapp.has_value());
    });

    // The stack takes ownership of the pages. Their order has no meaning, since _showStep()
    // selects by pointer and not by index.
    for (QWidget* page : {_askPage, _codePage, _restaurantPage}) _steps->addWidget(page);
    setScrollBody(content);
    // No recovery result exists yet, so this opens on the ask page.
    _showStep();
}

// The step is computed from _recovery and not stored, so the two cannot disagree. No result means
// Ask; otherwise byEmail() decides between Code and Restaurant.
ForgotPasswordScreen::Step ForgotPasswordScreen::step() const {
    if (!_recovery) return Step::Ask;
    return _recovery->byEmail() ? Step::Code : Step::Restaurant;
}

// Reading the first label is enough, because _setError() gives every label the same text.
QString ForgotPasswordScreen::errorText() const { return _errors.first()->text(); }

// Brings the stack in line with step(). It must be called after each change to _recovery, since
// nothing else switches the page.
void ForgotPasswordScreen::_showStep() {
    switch (step()) {
    case Step::Ask:
        _steps->setCurrentWidget(_askPage);
        break;
    case Step::Code:
        // Reading _recovery is valid here because step() returns Code only when it holds a value.
        // Its own message wins, and the fixed sentence stands in when that message is empty.
        _codeSubtitle->setText(_recovery->message.isEmpty()
                                   ? QStringLiteral("Si la cuenta existe, te mandamos un código de 6 cifras. Vale 15 minutos.")
                                   : _recovery->message);
        _steps->setCurrentWidget(_codePage);
        break;
    case Step::Restaurant:
        _steps->setCurrentWidget(_restaurantPage);
        break;
    }
}

// An empty text hides the labels as well as clearing them, so they take up no room in the column.
void ForgotPasswordScreen::_setError(const QString& text) {
    for (auto* e : _errors) {
        e->setText(text);
        e->setVisible(!text.isEmpty());
    }
}

// The flag matters as well as the disabled buttons: pressing Enter in a field also starts ask() or
// reset(), and both return at once while _busy is set. The idle captions repeat those set in the
// constructor, so change them in both places. Disabling the "another code" button keeps _recovery
// from being dropped during a request.
void ForgotPasswordScreen::_setBusy(bool busy) {
    _busy = busy;
    const QString wait = QStringLiteral("Un momento…");
    _askButton->setEnabled(!busy);
    _askButton->setText(busy ? wait : QStringLiteral("Mandarme un código"));
    _resetButton->setEnabled(!busy);
    _resetButton->setText(busy ? wait : QStringLiteral("Guardar y entrar"));
    _againButton->setEnabled(!busy);
}

// Runs one request with the buttons locked and the previous error cleared. The action is taken by
// value so that it lives in this coroutine's frame until the await is over. An ApiException
// becomes the error text and ends here; any other exception is held back until the buttons are
// released.
QCoro::Task<void> ForgotPasswordScreen::_run(std::function<QCoro::Task<void>()> action) {
    ui::StillShown shown(this);
    _setBusy(true);
    _setError(QString());
    std::exception_ptr unexpected;
    try {
        co_await action();
    } catch (const ApiException& e) {
        if (shown) _setError(e.message());
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    // The buttons are touched only while the screen is shown, but an unexpected exception goes on
    // to the caller either way.
    if (shown) _setBusy(false);
    if (unexpected) std::rethrow_exception(unexpected);
}

// Does nothing while another request runs. The login is trimmed first, so a field holding only
// spaces counts as empty and is refused without a request.
QCoro::Task<void> ForgotPasswordScreen::ask() {
    if (_busy) co_return;
    const QString login = _login->text().trimmed();
    if (login.isEmpty()) {
        _setError(QStringLiteral("Escribe tu teléfono o tu correo."));
        co_return;
    }
    CustomerAccountNotifier* account = &_container.notifier(customerAccountProvider);
    QPointer<ForgotPasswordScreen> self(this);
    co_await _run([account, login, self]() -> QCoro::Task<void> {
        // The inner lambda captures nothing and takes its values as parameters, which are copied
        // into its own coroutine frame. Captures would stay in the lambda object instead, and the
        // coroutine would depend on that object's lifetime.
        return [](CustomerAccountNotifier* account, QString login, QPointer<ForgotPasswordScreen> self) -> QCoro::Task<void> {
            PasswordRecovery recovery = co_await account->forgotPassword(login);
            // The screen may have been destroyed during the request; the answer is then dropped.
            if (!self) co_return;
            self->_recovery = recovery;
            self->_showStep();
        }(account, login, self);
    });
}

// Checks the input in page order and stops at the first problem, before anything is sent. The code
// is trimmed but the password is not, so spaces in it count: "hola 123" has 8 characters and
// passes.
QCoro::Task<void> ForgotPasswordScreen::reset() {
    if (_busy) co_return;
    const QString code = _code->text().trimmed();
    if (code.size() != 6) {
        _setError(QStringLiteral("El código tiene 6 cifras."));
        co_return;
    }
    const QString password = _newPassword->text();
    if (password.size() < 8) {
        _setError(QStringLiteral("La contraseña nueva debe tener al menos 8 caracteres."));
        co_return;
    }
    CustomerAccountNotifier* account = &_container.notifier(customerAccountProvider);
    // Taken now: both happen even when the screen has been left meanwhile.
    QPointer<ui::Navigator> navigator = ui::Navigator::of(this);
    QPointer<ui::MessageBar> bar = ui::MessageBar::of(this);
    QPointer<ForgotPasswordScreen> self(this);
    const QString login = _login->text().trimmed();
    co_await _run([=]() -> QCoro::Task<void> {
        return [](CustomerAccountNotifier* account, QString code, QString login, QString password,
                  QPointer<ui::Navigator> navigator, QPointer<ui::MessageBar> bar,
                  QPointer<ForgotPasswordScreen> self) -> QCoro::Task<void> {
            // A failure throws here, which skips both the message and the closing. _run() then
            // shows the error on the code page, with the typed values still in place.
            co_await account->resetPassword(code, login, password);
            if (bar) bar->showMessage(ui::Message{QStringLiteral("Listo: ya entraste y tu contraseña quedó guardada."), 4000});
            // The message above needs only the bar, while closing also needs the screen itself, as
            // it is the page being popped.
            if (navigator && self) navigator->pop(self, QVariant());
        }(account, code, login, password, navigator, bar, self);
    });
}

}  // namespace qv::customer
