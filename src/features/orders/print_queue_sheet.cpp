/*
 * Shows the pending print jobs as a scrolling list under a heading, with a retry button below. The
 * constructor builds the widgets and then watches the pending-jobs stream; each value goes through
 * show, which sets the heading and matches rows to jobs by id. Neither retry nor discard edits the
 * list directly: they call the print services, and the rows follow when the stream delivers its
 * next value.
 */
#include "features/orders/print_queue_sheet.h"

#include "core/async/detach.h"
#include "core/async/failure_message.h"
#include "features/orders/plain_scroll_area.h"
#include "features/orders/print_providers.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/keyed_children.h"
#include "ui/kit/text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv {

namespace {

// One listed job. Its texts can be refreshed through set, but the discard callback is fixed at
// construction, so a row must stay with the job id it was made for.
class JobRow : public QWidget {
public:
    explicit JobRow(std::function<void()> discard) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(16);
        auto* icon = new ui::IconView(QStringLiteral("receipt"), 24);
        icon->setColorRole(ColorRole::OnSurfaceVariant);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title = new ui::Text(QString(), TextRole::BodyLarge);
        title->setWordWrap(true);
        detail = new ui::Text(QString(), TextRole::BodyMedium);
        detail->setColorRole(ColorRole::OnSurfaceVariant);
        detail->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(detail);
        discardButton = new ui::IconButton(QStringLiteral("close"), QStringLiteral("Descartar: ya avisé a cocina"));
        connect(discardButton, &QAbstractButton::clicked, this, std::move(discard));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        row->addWidget(discardButton, 0, Qt::AlignVCenter);
    }
    void set(const db::PrintJob& job) {
        title->setText(job.title);
        // A job without a recorded error has simply not been printed yet and shows as waiting.
        detail->setText(job.lastError.value_or(QStringLiteral("En espera")));
    }
    ui::Text* title;
    ui::Text* detail;
    ui::IconButton* discardButton;
};

}  // namespace

PrintQueueSheet::PrintQueueSheet(Container& container, QWidget* parent)
    : ui::BottomSheet(parent), _container(container) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(12);
    _heading = new ui::Text(QString(), TextRole::TitleLarge);
    _explanation = new ui::Text(
        QStringLiteral("El pedido ya quedó registrado. Avisa a cocina de palabra mientras se resuelve la impresora."),
        TextRole::BodyMedium);
    _explanation->setWordWrap(true);
    _explanation->setColorRole(ColorRole::OnSurfaceVariant);
    column->addWidget(_heading);
    column->addWidget(_explanation);

    auto* list = new QWidget;
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch();
    _keyed = std::make_unique<ui::KeyedChildren<qint64, QWidget>>(_rows);
    // The list takes its own height up to 360 and scrolls beyond that, so the retry button stays
    // in reach however many jobs wait.
    column->addWidget(new PlainScrollArea(list, 360));

    _retry = new ui::Button(QStringLiteral("print"), QStringLiteral("Reintentar impresión"), ui::Button::Variant::Filled);
    _retry->setMinimumHeight(48);
    connect(_retry, &QAbstractButton::clicked, this, [this] {
        // The result is the list itself: printed jobs leave it, failed ones show their new error.
        // Tickets still owed are laid out too, as on the periodic retry.
        detach([](Container& c) -> QCoro::Task<void> {
            // The container comes in as a parameter, not a capture: the lambda is a temporary that
            // may be gone while the coroutine is suspended, whereas its parameters live in the
            // coroutine frame. Nothing here touches the sheet, so it may close during a retry.
            try {
                co_await c.read(ticketPreparerProvider).retry();
            } catch (...) {
                // Nothing to show: the jobs stay listed for the next try.
                logFailure("print queue retry failed:", std::current_exception());
            }
        }(_container));
    });
    column->addWidget(_retry);
    setContent(content);

    // Gives the sheet a complete state whenever the first value arrives. It has to come after the
    // widgets and the keyed rows exist, since show uses them all.
    show(QList<db::PrintJob>{});
    _container.watch(pendingPrintJobsProvider, this, [this](const AsyncValue<QList<db::PrintJob>>& jobs) {
        show(jobs.valueOr({}));
    });
}

// Defined here because the header only forward-declares KeyedChildren, and the unique_ptr needs
// the full type to delete it.
PrintQueueSheet::~PrintQueueSheet() = default;

void PrintQueueSheet::show(const QList<db::PrintJob>& jobs) {
    // An empty queue leaves just the confirming heading: the explanation and the retry button make
    // no sense without jobs.
    const bool empty = jobs.isEmpty();
    _heading->setText(empty ? QStringLiteral("Todo está impreso") : QStringLiteral("Comandas sin imprimir"));
    _explanation->setVisible(!empty);
    _retry->setVisible(!empty);
    _keyed->update(
        jobs, [](const db::PrintJob& j) { return j.id; },
        [this](const db::PrintJob& j) -> QWidget* {
            // The id is copied because the click comes long after this call, when the reference to
            // the job may no longer be valid.
            const qint64 id = j.id;
            return new JobRow([this, id] { detach(_container.read(printServiceProvider).discard(id)); });
        },
        [](QWidget* w, const db::PrintJob& j) { static_cast<JobRow*>(w)->set(j); });
    relayout();
}

bool PrintQueueSheet::event(QEvent* event) {
    const bool handled = ui::BottomSheet::event(event);
    // Rows and texts that came or went change the height the sheet needs.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return handled;
}

QWidget* PrintQueueSheet::row(qint64 jobId) const { return _keyed->find(jobId); }

int PrintQueueSheet::rowCount() const { return _keyed->size(); }

QCoro::Task<void> showPrintQueue(QWidget* screen, Container& container) {
    auto* sheet = new PrintQueueSheet(container);
    co_await sheet->exec(screen);
}

}  // namespace qv
