/*
 * Shows the till in one of two forms, the opening form without a cash session or a CashBody with
 * one, and switches as openCashSessionProvider delivers values. `_open` holds the current session;
 * the app bar actions depend on it and copy it into the coroutine they start. Closing runs in a
 * fixed order: the blind count, then CashClose, then the result dialog, so the expected cash
 * appears only once the session is closed. After each wait the code checks that its dialog or
 * screen is still there before using it.
 */
#include "features/cashier/cash_screen.h"

#include "core/async/detach.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/domain/checked_cents.h"
#include "features/cashier/amount_validator.h"
#include "features/cashier/blind_count_dialog.h"
#include "features/cashier/cash_body.h"
#include "features/cashier/cash_close.h"
#include "features/cashier/cashier_providers.h"
#include "features/cashier/open_cash_form.h"
#include "core/providers/core_providers.h"
#include "features/cashier/till_services.h"
#include "features/orders/money.h"
#include "features/orders/print_providers.h"
#include "features/orders/print_queue_sheet.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/dialog.h"
#include "ui/kit/divider.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/state_view.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QHBoxLayout>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

// Builds one label and value row; the label takes the spare width, which pushes the value to the
// right edge. The object names let a caller or a test find the two texts inside the row.
QWidget* line(const QString& label, const QString& value, bool bold) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    const TextRole role = bold ? TextRole::TitleMedium : TextRole::BodyLarge;
    auto* l = new ui::Text(label, role);
    auto* v = new ui::Text(value, role);
    if (bold) {
        l->setWeight(700);
        v->setWeight(700);
    }
    v->setObjectName("value");
    l->setObjectName("label");
    layout->addWidget(l, 1);
    layout->addWidget(v);
    return row;
}

// "Caja cerrada": what the drawer should hold against what was counted.
QCoro::Task<void> showCloseResult(QWidget* screen, CloseOutcome outcome) {
    // Refers into `outcome`, which is a by-value parameter and so lives in the coroutine's frame
    // until the dialog has closed.
    const CloseResult& result = outcome.result;
    const qint64 expected = result.summary.expectedCashCents();
    const qint64 difference = result.differenceCents();
    auto* dialog = new ui::Dialog(QStringLiteral("Caja cerrada"));
    dialog->setObjectName("closeResult");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(line(QStringLiteral("Efectivo esperado"), money(expected), false));
    column->addWidget(line(QStringLiteral("Efectivo contado"), money(result.countedCents), false));
    column->addWidget(new ui::Divider);
    const QString verdict = difference == 0  ? QStringLiteral("Cuadra exacto")
                            : difference < 0 ? QStringLiteral("Faltante")
                                             : QStringLiteral("Sobrante");
    // The word carries the sign, so the amount is shown without it: a difference of -500 cents
    // reads "Faltante" with the money text for 500, and +500 reads "Sobrante" with the same
    // amount.
    QWidget* verdictRow = line(verdict, money(difference < 0 ? -difference : difference), true);
    verdictRow->setObjectName("verdict");
    column->addWidget(verdictRow);
    column->addSpacing(12);
    column->addWidget(line(QStringLiteral("Ventas del turno"), money(result.summary.invoicedCents), false));
    column->addWidget(line(QStringLiteral("Facturas"), QString::number(result.summary.issuedCount), false));
    if (const auto missing = outcome.notPreparedSentence(QStringLiteral("el reporte de cierre"))) {
        // The close stands; its report is said to be missing, never dropped in silence.
        auto* problem = new ui::Text(*missing, TextRole::BodyMedium);
        problem->setObjectName("reportProblem");
        problem->setColorRole(ColorRole::Error);
        problem->setWordWrap(true);
        column->addSpacing(12);
        column->addWidget(problem);
    }
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Entendido"), true, ui::Button::Variant::Filled);
    co_await dialog->exec(screen);
}

// The movement dialog's "Registrar": closes on success, else the refusal under the field it is
// about: the amount's under "Monto", the others under "Motivo".
QCoro::Task<void> registerMovement(QPointer<ui::Dialog> dialog, QPointer<ui::TextField> amount,
                                   QPointer<ui::TextField> reason, QPointer<ui::SegmentedButton> type,
                                   QPointer<ui::Button> confirm, CashierRepository* repo, QString sessionId) {
    // Any of these widgets may be gone by the time the handler runs; without all of them there is
    // nothing to read or answer to.
    if (!dialog || !amount || !reason || !type || !confirm) co_return;
    // An amount that cannot be read becomes 0 and is still sent on; the test on `cents` further
    // down then puts a refusal under "Monto".
    const qint64 cents = parseCents(amount->text()).value_or(0);
    // Index 0 is "Salida" because recordMovement() lists it first; changing the order there would
    // swap the two kinds here.
    const QString kind = type->currentIndex() == 0 ? QStringLiteral("salida") : QStringLiteral("entrada");
    confirm->setEnabled(false);
    // Messages from an earlier attempt are cleared first, so that a new refusal does not stand
    // beside an old one under the other field.
    amount->setError(std::nullopt);
    reason->setError(std::nullopt);
    std::optional<QString> refusal;
    try {
        co_await repo->addMovement(sessionId, cents, reason->text(), kind);
    } catch (const CashierException& e) {
        refusal = e.message;
    } catch (...) {
        // Other failures are not shown in the dialog; the button is only given back before the
        // exception goes on.
        if (confirm) confirm->setEnabled(true);
        throw;
    }
    // The dialog may have been closed during the save. The repository's answer stands, and there
    // is no field left to show it in.
    if (!dialog) co_return;
    confirm->setEnabled(true);
    if (refusal) {
        // The exception says nothing about which field it concerns, so that is worked out here.
        // With 0 cents any refusal goes under "Monto"; with 5000 cents only the too-large message
        // does, compared by its exact text, and the rest go under "Motivo".
        const bool aboutAmount = cents < 1 || *refusal == centsTooLargeMessage();
        (aboutAmount ? amount : reason)->setError(refusal);
    } else {
        dialog->finish(true);
    }
}

}  // namespace

CashScreen::CashScreen(Container& container, Session session, QWidget* parent)
    : ui::Page(QString(), parent), _container(container), _session(std::move(session)) {
    _state = new ui::StateView;
    _holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(_holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    _state->setContent(_holder);
    setBody(_state);

    _pending = new ui::Chip(QString(), ui::Chip::Kind::Action);
    _pending->setIconName(QStringLiteral("print_disabled"));
    _pending->setVisible(false);
    addActionWidget(_pending);
    connect(_pending, &QAbstractButton::clicked, this, [this] { detach(showPrintQueue(this, _container)); });

    // The session is looked up at the click, not captured here, so the action works on the one
    // that is open at that moment. The close button does the same.
    _movement = addIconAction(QStringLiteral("swap_vert"), QStringLiteral("Entrada o salida de efectivo"), [this] {
        if (_open) detach(recordMovement(*_open));
    });
    _close = new ui::Button(QStringLiteral("lock"), QStringLiteral("Cerrar caja"), ui::Button::Variant::Text);
    addActionWidget(_close);
    connect(_close, &QPushButton::clicked, this, [this] {
        if (_open) detach(closeTill(*_open));
    });
    // Neither action makes sense without an open session; showSession() reveals them.
    _movement->setVisible(false);
    _close->setVisible(false);

    // The value is ignored on purpose: what matters is that this screen watches the provider.
    _container.watch(printRetryProvider, this, [](auto&&) {});
    _container.watch(pendingPrintJobsProvider, this, [this](const AsyncValue<QList<db::PrintJob>>& jobs) {
        const qsizetype n = jobs.valueOrNull() ? jobs.valueOrNull()->size() : 0;
        _pending->setText(QStringLiteral("%1 sin imprimir").arg(n));
        _pending->setVisible(n > 0);
    });
    // Data is tested first, so a value that carries both data and an error still shows the till.
    // The loading state touches neither `_open` nor the content, so the same session can come back
    // to the same widgets.
    _container.watch(openCashSessionProvider, this,
                     [this](const AsyncValue<std::optional<db::CashSession>>& value) {
                         if (const auto* data = value.valueOrNull()) {
                             setTitle(QStringLiteral("Caja"));
                             showSession(*data);
                         } else if (value.hasError()) {
                             setTitle(QStringLiteral("Caja"));
                             // Forgetting the session also makes showSession() build a new
                             // CashBody when the session can be read again, since its comparison
                             // needs `_open`.
                             _open.reset();
                             _movement->setVisible(false);
                             _close->setVisible(false);
                             _state->showError(QStringLiteral("No se pudo leer la caja: ") + value.errorText());
                         } else {
                             _state->showLoading();
                         }
                     });
}

// Null while the till is open or before any content exists.
OpenCashForm* CashScreen::openForm() const { return qobject_cast<OpenCashForm*>(_content.data()); }

// The body sits inside a scroll area, so it is reached through that; null when the opening form is
// showing.
CashBody* CashScreen::cashBody() const {
    auto* scroll = qobject_cast<QScrollArea*>(_content.data());
    return scroll ? qobject_cast<CashBody*>(scroll->widget()) : nullptr;
}

void CashScreen::showSession(const std::optional<db::CashSession>& session) {
    // Decided before `_open` is overwritten below, because it compares the old state with the new
    // one. A fresh value for the same session id keeps the body and its scroll position; another
    // id, or a change between open and closed, replaces the content.
    const bool same = _content && ((session && _open && _open->id == session->id && cashBody()) ||
                                   (!session && !_open && openForm()));
    _open = session;
    _movement->setVisible(session.has_value());
    _close->setVisible(session.has_value());
    if (!same) {
        QWidget* next = nullptr;
        if (session) {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // The scroll area takes ownership of the body, so deleting the scroll area deletes
            // both.
            scroll->setWidget(new CashBody(_container, _session, *session));
            next = scroll;
        } else {
            CashierRepository* repo = &_container.read(cashierRepositoryProvider);
            // The form gets only this function, not the repository; a failure in openSession()
            // reaches it through the awaited task.
            next = new OpenCashForm([repo](qint64 cents) -> QCoro::Task<void> { co_await repo->openSession(cents); });
        }
        if (_content) {
            // Hidden at once because deleteLater() waits for the event loop, and until then the
            // old content would show next to the new.
            _content->hide();
            _content->deleteLater();  // may be the form whose open is still finishing
        }
        _content = next;
        _holder->layout()->addWidget(next);
    }
    _state->showContent();
}

QCoro::Task<void> CashScreen::recordMovement(db::CashSession cashSession) {
    auto* dialog = new ui::Dialog(QStringLiteral("Movimiento de efectivo"));
    dialog->setObjectName("movementDialog");
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The order matters: registerMovement() takes the first segment as a cash withdrawal.
    auto* type = new ui::SegmentedButton({QStringLiteral("Salida"), QStringLiteral("Entrada")});
    auto* amount = new ui::TextField(QStringLiteral("Monto"));
    amount->setObjectName("amount");
    amount->setPrefix(QStringLiteral("L "));
    amount->setInputKind(ui::TextField::InputKind::Decimal);
    takeAmounts(amount);
    auto* reason = new ui::TextField(QStringLiteral("Motivo"));
    reason->setObjectName("reason");
    reason->setHint(QStringLiteral("Compra de hielo, cambio del banco…"));
    reason->setMaxLength(160, false);
    column->addWidget(type, 0, Qt::AlignLeft);
    column->addWidget(amount);
    column->addWidget(reason);
    dialog->setContent(content);
    dialog->setInitialFocus(amount->lineEdit());
    dialog->addAction(QStringLiteral("Cancelar"), false);
    ui::Button* confirm = dialog->addAction(QStringLiteral("Registrar"), true, ui::Button::Variant::Filled);
    // Takes away the button's connections to the dialog, so that a refused movement can leave it
    // open. It has to precede the connect below, which would otherwise be removed with them.
    QObject::disconnect(confirm, &QPushButton::clicked, dialog, nullptr);
    CashierRepository* repo = &_container.read(cashierRepositoryProvider);
    QPointer<ui::Dialog> guard(dialog);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [guard, amount, reason, type, confirm, repo, sessionId = cashSession.id] {
                         detach(registerMovement(guard, amount, reason, type, confirm, repo, sessionId));
                     });
    // The result is not needed, as registerMovement() has already saved the movement when it
    // closes the dialog.
    co_await dialog->exec(this);
}

QCoro::Task<void> CashScreen::closeTill(db::CashSession cashSession) {
    // A second tap on "Cerrar caja" while counting opens nothing more.
    if (_closing) co_return;
    _closing = true;
    // The screen can be destroyed while the coroutine waits, so the guard below must not rely on
    // `this`.
    QPointer<CashScreen> self(this);
    // Runs however the coroutine ends, by cancelling, by an exception or after the result dialog,
    // so the button cannot stay blocked. It lasts until the end, so a second close is also refused
    // while the result is on screen.
    const auto done = qScopeGuard([self] {
        if (self) self->_closing = false;
    });
    const AsyncValue<QList<UnpaidOrder>> unpaid = _container.read(unpaidOrdersProvider);
    // Taken once, before the dialog opens; orders that arrive or are paid during the count do not
    // change the warning.
    const int unpaidCount = unpaid.valueOrNull() ? static_cast<int>(unpaid.valueOrNull()->size()) : 0;
    // Created before the first wait, so that it covers the whole time the screen could go away.
    ui::StillShown shown(this);
    const std::optional<CashierRepository::Counts> counts = co_await BlindCountDialog::ask(this, unpaidCount);
    // Leaving here closes nothing: the count was cancelled, or the screen is no longer shown.
    if (!counts || !shown) co_return;

    // A local of the coroutine, so it stays alive while its own run() is being awaited.
    const CashClose close(_container.read(cashierRepositoryProvider), tillTickets(_container),
                          tillSyncNow(_container, _session));
    const CloseOutcome outcome =
        co_await close.run(cashSession.id, *counts, _session.displayName, _session.terminalCode.value_or(QString()));
    // The session is already closed at this point; leaving the screen only skips the result
    // dialog.
    if (!shown) co_return;
    co_await showCloseResult(this, outcome);
}

}  // namespace qv
