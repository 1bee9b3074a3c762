/*
 * Shows a reservation with its code, facts and state, and lets the customer cancel it. _show()
 * builds the whole page from _reservation, _occasion and _cancelling, so a change of state is made
 * by setting these and calling it again. cancel() does so twice: once to show that the request is
 * running, once with its outcome. The screen may go away while cancel() waits, so after each wait
 * it touches members only if StillShown says the screen is still there.
 */
#include "features/customer/reservation_done_screen.h"

#include "core/async/detach.h"
#include "core/customer/customer_date_labels.h"
#include "core/data/remote/api_exception.h"
#include "core/providers/customer_providers.h"
#include "features/customer/centered_column.h"
#include "features/customer/gradient_header.h"
#include "features/customer/reservation_status_pill.h"
#include "ui/kit/button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/still_shown.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::customer {
namespace {

class Badge : public QWidget {
public:
    explicit Badge(bool cancelled) : _cancelled(cancelled) {
        setFixedSize(84, 84);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new ui::IconView(cancelled ? QStringLiteral("event_busy") : QStringLiteral("event_available"), 40);
        // This role pairs with the fill chosen in paintEvent(), so a change to one needs a look at
        // the other to keep the icon legible.
        icon->setColorRole(cancelled ? ColorRole::OnSurfaceVariant : ColorRole::OnTertiaryContainer);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = ThemeController::current().colors;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_cancelled ? c.surfaceContainerHighest : c.tertiaryContainer);
        p.drawEllipse(rect());
    }

private:
    bool _cancelled;
};

// One row of icon and text, in fixed white because it is laid on the GradientHeader. It has no
// parent until the caller adds it to a layout.
QWidget* fact(const QString& icon, const QString& text) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(6);
    auto* view = new ui::IconView(icon, 16);
    view->setColor(QColor(Qt::white));
    row->addWidget(view);
    auto* t = new ui::Text(text, TextRole::BodyMedium);
    t->setWeight(600);
    t->setColor(QColor(Qt::white));
    row->addWidget(t);
    return w;
}

}  // namespace

// Not a coroutine itself: the texts are made before it returns the dialog's task, so the
// reservation is not read here after that. cancel() takes true as the customer's consent.
QCoro::Task<bool> confirmCancelReservation(QWidget* screen, const CustomerReservation& reservation) {
    return ui::confirm(screen, QStringLiteral("¿Cancelar la reservación?"),
                       QStringLiteral("Se libera la mesa del %1 a las %2.").arg(longDate(reservation.date), hourLabel(reservation.time)),
                       QStringLiteral("No, conservarla"), QStringLiteral("Sí, cancelar"));
}

ReservationDoneScreen::ReservationDoneScreen(Container& container, CustomerReservation reservation, QString phone,
                                             std::optional<QString> occasion, QWidget* parent)
    : ui::Page(QStringLiteral("Tu reservación"), parent), _container(container), _reservation(std::move(reservation)),
      _phone(std::move(phone)), _occasion(std::move(occasion)) {
    _show();
}

// Lists the texts first and the pills after them, not in their order on the page.
QStringList ReservationDoneScreen::texts() const {
    QStringList out;
    if (!body()) return out;
    for (auto* t : body()->findChildren<ui::Text*>()) out << t->text();
    for (auto* p : body()->findChildren<ui::Pill*>()) out << p->text();
    return out;
}

void ReservationDoneScreen::_show() {
    const QString& status = _reservation.status;
    const bool cancelled = status == QLatin1String("cancelada");
    auto* content = new QWidget;
    auto* column = centeredColumn(content, 520, 24);
    column->addWidget(new Badge(cancelled), 0, Qt::AlignHCenter);
    // A status other than the two named here counts as waiting for the restaurant, in this
    // headline and in the line below it, so a new status would get those words until it has its
    // own.
    auto* headline = new ui::Text(cancelled                                   ? QStringLiteral("Reservación cancelada")
                                  : status == QLatin1String("confirmada") ? QStringLiteral("¡Tu mesa está reservada!")
                                                                          : QStringLiteral("¡Recibimos tu reservación!"),
                                  TextRole::HeadlineSmall);
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline);
    auto* line = new ui::Text(cancelled ? QStringLiteral("Esperamos verte pronto en otra ocasión.")
                              : status == QLatin1String("confirmada")
                                  ? QStringLiteral("Te esperamos. Si se te hace tarde, avísanos por el chat.")
                                  : QStringLiteral("El restaurante la confirmará pronto. Guarda tu código."),
                              TextRole::BodyMedium);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    auto* facts = new QWidget;
    auto* factRows = new QVBoxLayout(facts);
    factRows->setContentsMargins(0, 0, 0, 0);
    factRows->setSpacing(6);
    factRows->addWidget(fact(QStringLiteral("event"), longDate(_reservation.date)));
    factRows->addWidget(fact(QStringLiteral("schedule"), hourLabel(_reservation.time)));
    factRows->addWidget(fact(QStringLiteral("group"), _reservation.partySize == 1
                                                          ? QStringLiteral("1 persona")
                                                          : QStringLiteral("%1 personas").arg(_reservation.partySize)));
    // Occasion and table are optional, and a missing one gets no row.
    if (_occasion) factRows->addWidget(fact(QStringLiteral("celebration"), *_occasion));
    if (_reservation.table) factRows->addWidget(fact(QStringLiteral("table_restaurant"), *_reservation.table));
    column->addWidget(new GradientHeader(_reservation.code, QStringLiteral("Código de tu reservación"),
                                         QStringLiteral("confirmation_number"), facts));
    column->addWidget(new ReservationStatusPill(_reservation), 0, Qt::AlignHCenter);
    auto* done = new ui::Button(QStringLiteral("Listo"), ui::Button::Variant::Filled);
    done->setMinimumHeight(56);
    connect(done, &QPushButton::clicked, this, [this] { finish(); });
    column->addWidget(done);
    // The earlier button belongs to the page being replaced, so the pointer is cleared first and
    // stays null when the reservation can't be cancelled.
    _cancel = nullptr;
    if (_reservation.cancellable()) {
        _cancel = new ui::Button(_cancelling ? QStringLiteral("Cancelando…") : QStringLiteral("Cancelar esta reservación"),
                                 ui::Button::Variant::Text);
        // While the request runs the button stays in its place, disabled and with its busy text,
        // so it can't be pressed again.
        _cancel->setEnabled(!_cancelling);
        connect(_cancel, &QPushButton::clicked, this, [this] { detach(cancel()); });
        column->addWidget(_cancel, 0, Qt::AlignHCenter);
    }
    setScrollBody(content);
}

QCoro::Task<void> ReservationDoneScreen::cancel() {
    // A call that comes while a request is running ends here, before it asks the customer again.
    if (_cancelling) co_return;
    ui::StillShown shown(this);
    const bool sure = co_await confirmCancelReservation(this, _reservation);
    if (!sure || !shown) co_return;
    _cancelling = true;
    _show();
    // Taken as a local because the lines after the request may run when the screen is gone, and
    // reading _container would then go through a dead object.
    Container& container = _container;
    CustomerApi& api = container.read(customerApiProvider);
    std::exception_ptr unexpected;
    try {
        CustomerReservation updated = co_await api.cancelReservation(_reservation.code, _phone);
        // Done even when the screen has gone: the server has cancelled the reservation, so the
        // provider's list is out of date either way.
        container.invalidate(customerReservationsProvider);
        if (shown) _reservation = std::move(updated);
    } catch (const ApiException& e) {
        // _reservation is left as it was, so the redraw below offers the button again for another
        // try. The bar may be null, and then the message is not shown.
        if (shown) {
            if (auto* bar = ui::MessageBar::of(this)) bar->showMessage(ui::Message{e.message()});
        }
    } catch (...) {
        // Not ours to handle, but the screen must not stay busy.
        unexpected = std::current_exception();
    }
    if (!shown) co_return;
    // Lowered before the redraw, since _show() reads it for the button's text and state. After a
    // success the button is there only if the updated reservation still says it is cancellable.
    _cancelling = false;
    _show();
    // Thrown last, once the page is usable again, so the error still reaches whoever awaits the
    // task.
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace qv::customer
