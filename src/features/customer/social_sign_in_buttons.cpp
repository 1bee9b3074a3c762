/*
 * Offers social sign-in buttons built from a watched list of providers. A new list goes to _show,
 * which rebuilds the column, and a click goes to signIn, which hands the provider to the account
 * notifier. _running is shared by signIn and _refresh: while it holds a provider, no other sign-in
 * can start.
 */
#include "features/customer/social_sign_in_buttons.h"

#include "core/async/detach.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "ui/kit/button.h"
#include "ui/kit/divider.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::customer {
namespace {
QString displayName(const QString& provider) {
    return provider == QLatin1String("google") ? QStringLiteral("Google") : QStringLiteral("Facebook");
}
}  // namespace

SocialSignInButtons::SocialSignInButtons(Container& container, QWidget* parent) : QWidget(parent), _container(container) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
    _error = new ui::Text(QString(), TextRole::BodyMedium);
    _error->setColorRole(ColorRole::Error);
    _error->setWordWrap(true);
    // Hidden until a list with entries arrives, so the surrounding layout gives it no space.
    hide();
    container.watch(socialProvidersProvider, this, [this](const AsyncValue<QList<QString>>& value) {
        // While loading or after a failure there is nothing to offer.
        const auto* list = value.valueOrNull();
        _show(list && !value.hasError() ? *list : QList<QString>());
    });
}

// isVisible also depends on the ancestors, so the result is empty while the widget itself is not
// on screen.
QString SocialSignInButtons::errorText() const { return _error->isVisible() ? _error->text() : QString(); }

void SocialSignInButtons::_show(const QList<QString>& providers) {
    // The same list again keeps the existing buttons. With no buttons yet, the code goes on, so an
    // empty list still sets the visibility.
    if (providers == _providers && !_buttons.isEmpty()) return;
    _providers = providers;
    // Taken out of the column first, because the clearing below deletes the widgets it finds there
    // and this label is reused.
    _error->setParent(nullptr);
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        if (item->layout()) delete item->layout();
        delete item;
    }
    _buttons.clear();
    _error->setParent(this);
    setVisible(!providers.isEmpty());
    if (providers.isEmpty()) return;
    auto* separator = new QHBoxLayout;
    separator->addWidget(new ui::Divider, 1);
    auto* o = new ui::Text(QStringLiteral("o"), TextRole::BodyMedium);
    o->setColorRole(ColorRole::OnSurfaceVariant);
    separator->addWidget(o);
    separator->addWidget(new ui::Divider, 1);
    _column->addLayout(separator);
    for (const QString& provider : providers) {
        auto* button = new ui::Button(provider == QLatin1String("google") ? QStringLiteral("g_mobiledata")
                                                                          : QStringLiteral("facebook"),
                                      QStringLiteral("Continuar con %1").arg(displayName(provider)),
                                      ui::Button::Variant::Outlined);
        button->setMinimumHeight(48);
        // Lets _refresh tell which button belongs to the running sign-in.
        button->setProperty("provider", provider);
        connect(button, &QPushButton::clicked, this, [this, provider] { detach(signIn(provider)); });
        _buttons.append(button);
        _column->addWidget(button);
    }
    _column->addWidget(_error);
    _refresh();
}

void SocialSignInButtons::_refresh() {
    for (auto* b : _buttons) {
        const QString provider = b->property("provider").toString();
        // One sign-in disables every button, but only the one clicked changes its text to the
        // waiting one.
        b->setEnabled(!_running);
        b->setText(_running == provider ? QStringLiteral("Un momento…")
                                        : QStringLiteral("Continuar con %1").arg(displayName(provider)));
    }
    _error->setVisible(!_error->text().isEmpty());
}

// Taken by value because the coroutine uses it after the wait, when a reference to the caller's
// string might no longer be valid.
QCoro::Task<void> SocialSignInButtons::signIn(QString provider) {
    if (_running) co_return;
    _running = provider;
    _error->setText(QString());
    _refresh();
    ui::StillShown shown(this);
    // Collected in a local and put on the label only after the check that the widget is still
    // there. After a success it is empty, which hides the label.
    QString error;
    try {
        co_await _container.notifier(customerAccountProvider).socialLogin(provider);
    } catch (const ApiException& e) {
        error = e.message();
    } catch (const std::exception&) {
        error = QStringLiteral("No se pudo entrar con %1. Inténtalo de nuevo.").arg(displayName(provider));
    }
    if (!shown) co_return;
    _running.reset();
    _error->setText(error);
    _refresh();
}

}  // namespace qv::customer
