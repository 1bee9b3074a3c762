/*
 * Stores what a ticket needs as a small JSON request in the bytes of a print job, and reads it
 * back. A caller builds a request with one of the factories and `standIn()` inserts it within the
 * caller's transaction, so the debt is committed together with the change that caused it. Later
 * `OwedTicket` finds those jobs by their pending status, missing address and leading mark. Writer
 * and reader share key names and kind words, so these must change together, and jobs already
 * queued still hold the old ones.
 */
#include "core/printing/ticket_request.h"

#include "core/data/local/app_database.h"
#include "core/data/local/query.h"
#include "core/domain/status_words.h"
#include "core/util/json.h"

#include <QDebug>

namespace qv {

namespace {

// Every owed ticket's request begins so; a ticket's bytes begin with ESC @.
constexpr char kMark[] = "{\"ticket\":";
// Leaves out the terminating zero: the mark is 10 bytes long, and `in()` compares exactly that
// many.
constexpr int kMarkSize = sizeof kMark - 1;

// These words are stored in the queue and matched again in `TicketRequest::of()`; a kind added
// here needs a branch there too.
const char* kindWord(TicketRequest::Kind k) {
    switch (k) {
    case TicketRequest::Kind::invoice: return "invoice";
    case TicketRequest::Kind::closeReport: return "close_report";
    case TicketRequest::Kind::kitchen: return "kitchen";
    }
    return "";
}

// Counterpart of `summaryOf()`, under the same keys. Payment methods go into an array, which keeps
// their order.
Json summaryJson(const SessionSummary& s) {
    Json byMethod = Json::array();
    for (const auto& [name, cents] : s.byMethod) byMethod.push_back(Json{{"name", toStd(name)}, {"cents", cents}});
    auto text = [](const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); };
    return Json{{"opening_cents", s.openingCents},     {"by_method", byMethod},
                {"cash_sales_cents", s.cashSalesCents}, {"cash_tips_cents", s.cashTipsCents},
                {"cash_in_cents", s.cashInCents},       {"cash_out_cents", s.cashOutCents},
                {"tips_cents", s.tipsCents},            {"invoiced_cents", s.invoicedCents},
                {"tax15_cents", s.tax15Cents},          {"tax18_cents", s.tax18Cents},
                {"issued_count", s.issuedCount},        {"voided_count", s.voidedCount},
                {"first_number", text(s.firstNumber)},  {"last_number", text(s.lastNumber)}};
}

// Only the first and last numbers may be absent, since `summaryJson()` writes null for them; the
// other members are required.
SessionSummary summaryOf(const Json& j) {
    SessionSummary s;
    s.openingCents = json::requireInt(j, "opening_cents");
    for (const Json& m : json::requireArray(j, "by_method"))
        s.byMethod.push_back({json::requireString(m, "name"), json::requireInt(m, "cents")});
    s.cashSalesCents = json::requireInt(j, "cash_sales_cents");
    s.cashTipsCents = json::requireInt(j, "cash_tips_cents");
    s.cashInCents = json::requireInt(j, "cash_in_cents");
    s.cashOutCents = json::requireInt(j, "cash_out_cents");
    s.tipsCents = json::requireInt(j, "tips_cents");
    s.invoicedCents = json::requireInt(j, "invoiced_cents");
    s.tax15Cents = json::requireInt(j, "tax15_cents");
    s.tax18Cents = json::requireInt(j, "tax18_cents");
    s.issuedCount = json::requireInt(j, "issued_count");
    s.voidedCount = json::requireInt(j, "voided_count");
    s.firstNumber = json::optString(j, "first_number");
    s.lastNumber = json::optString(j, "last_number");
    return s;
}

}  // namespace

// Like the other two factories, sets just the fields that `toBytes()` writes for its kind; the
// rest keep their defaults and are not stored.
TicketRequest TicketRequest::invoice(const QString& invoiceId, const QString& cashierName) {
    TicketRequest r;
    r.kind = Kind::invoice;
    r.invoiceId = invoiceId;
    r.staffName = cashierName;
    return r;
}

TicketRequest TicketRequest::closeReport(const CloseResult& close, const QDateTime& closedAt, const CloseReportBy& by) {
    TicketRequest r;
    r.kind = Kind::closeReport;
    r.close = close;
    r.closedAt = closedAt;
    r.staffName = by.cashierName;
    r.terminalCode = by.terminalCode;
    return r;
}

TicketRequest TicketRequest::kitchen(const QStringList& lineIds, const QString& waiterName) {
    TicketRequest r;
    r.kind = Kind::kitchen;
    r.lineIds = lineIds;
    r.staffName = waiterName;
    return r;
}

// Without a number the trim removes the trailing space, leaving "Factura".
QString TicketRequest::invoiceTitle(const std::optional<QString>& number) {
    return (QStringLiteral("Factura ") + number.value_or(QString())).trimmed();
}

QByteArray TicketRequest::toBytes() const {
    Json j = Json::object();
    // Assigned first because a request is recognised by this member opening the text. Another
    // member ahead of it, or a space after the brace or colon, would hide the job from `of()` and
    // `in()`.
    j["ticket"] = kindWord(kind);
    j["staff_name"] = toStd(staffName);
    switch (kind) {
    case Kind::invoice: j["invoice_id"] = toStd(invoiceId); break;
    case Kind::closeReport:
        j["summary"] = summaryJson(close.summary);
        j["counted_cents"] = close.countedCents;
        // Stored as an instant in milliseconds, without the time zone; reading it back gives local
        // time.
        j["closed_at_ms"] = closedAt.toMSecsSinceEpoch();
        j["terminal_code"] = toStd(terminalCode);
        break;
    case Kind::kitchen: {
        Json ids = Json::array();
        for (const QString& id : lineIds) ids.push_back(toStd(id));
        j["line_ids"] = std::move(ids);
        break;
    }
    }
    return dumpJson(j).toUtf8();
}

// Returns nothing when the job is not a request at all, and throws when it carries the mark but
// its content cannot be used. Callers rely on this difference to tell a finished ticket from a
// damaged record.
std::optional<TicketRequest> TicketRequest::of(const db::PrintJob& job) {
    if (job.address || !job.bytes.startsWith(kMark)) return std::nullopt;
    const Json j = parseJson(job.bytes);
    TicketRequest r;
    r.staffName = json::requireString(j, "staff_name");
    const QString kind = json::requireString(j, "ticket");
    if (kind == QLatin1String("invoice")) {
        r.kind = Kind::invoice;
        r.invoiceId = json::requireString(j, "invoice_id");
    } else if (kind == QLatin1String("close_report")) {
        r.kind = Kind::closeReport;
        r.close.summary = summaryOf(json::requireObject(j, "summary"));
        r.close.countedCents = json::requireInt(j, "counted_cents");
        r.closedAt = QDateTime::fromMSecsSinceEpoch(json::requireInt(j, "closed_at_ms"));
        r.terminalCode = json::requireString(j, "terminal_code");
    } else if (kind == QLatin1String("kitchen")) {
        r.kind = Kind::kitchen;
        for (const Json& id : json::requireArray(j, "line_ids")) {
            if (!id.is_string()) throw JsonTypeError("\"line_ids\" must hold texts");
            r.lineIds << fromStd(id.get<std::string>());
        }
    } else {
        // An unknown word is an error, not an empty result, which would make the job pass for a
        // finished ticket.
        throw JsonTypeError("\"ticket\" names no kind of ticket");
    }
    return r;
}

// Returns the id of the new job, the one to give to `TicketPreparer::print()`. No address is set,
// since a job with one does not count as owed.
qint64 TicketRequest::standIn(db::Tx& tx, const QString& reference, const QString& title, const QDateTime& now) const {
    auto job =
        db::PrintJobsCompanion::insert({.orderId = reference, .title = title, .bytes = toBytes(), .createdAt = now});
    // Differs from any text of `notPreparedText()`, so the first failure in a retry pass is
    // logged.
    job.lastError = std::optional<QString>(QStringLiteral("El ticket se está preparando."));
    return tx.insert(tx.db().printJobs(), job);
}

// The same test as `OwedTicket::of()`, as a query condition: pending, no address, and bytes that
// begin with the mark. It does not check the rest of the JSON, so a damaged request still matches.
// SQL counts from 1, hence `substr(…, 1, 10)`.
db::Expr OwedTicket::in(const db::PrintJobsTable& jobs) {
    return jobs.status.equals(printJobStatus::pendiente) && jobs.address.isNull() &&
           db::Expr{QStringLiteral("substr(%1, 1, %2) = ?").arg(jobs.bytes.qualifiedSql()).arg(kMarkSize),
                    {db::toSql(QByteArray(kMark, kMarkSize))}};
}

// False both for a job that was removed and for one whose request has been replaced by a ticket.
// Taking the transaction lets the caller act on the answer before anything else changes the job.
bool OwedTicket::stillOwed(db::Tx& tx, qint64 jobId) {
    const db::PrintJobsTable& t = tx.db().printJobs();
    return tx.getSingleOrNull(db::select(t).where(t.id.equals(jobId) && in(t))).has_value();
}

std::optional<OwedTicket> OwedTicket::of(const db::PrintJob& job) {
    if (job.status != printJobStatus::pendiente) return std::nullopt;
    std::optional<TicketRequest> request = TicketRequest::of(job);
    if (!request) return std::nullopt;
    return OwedTicket{job.id, job.orderId, job.title, job.lastError, std::move(*request)};
}

// With a reference, reads the owed tickets of that order; without one, those of the whole queue.
// Ascending ids put the earlier jobs first.
QCoro::Task<QList<OwedTicket>> OwedTicket::read(const db::AppDatabase& db, std::optional<QString> reference) {
    const db::PrintJobsTable& jobs = db.printJobs();
    db::Expr where = in(jobs);
    if (reference) where = where && jobs.orderId.equals(*reference);
    QList<OwedTicket> out;
    for (const db::PrintJob& job : co_await db.get(db::select(jobs).where(where).orderBy({jobs.id.asc()}))) {
        // Caught per job, so one damaged request is logged and skipped without holding back the
        // others.
        try {
            if (std::optional<OwedTicket> owed = of(job)) out << std::move(*owed);
        } catch (const std::exception& e) {
            qWarning().noquote() << "print job" << job.id << "holds an unreadable ticket request:" << e.what();
        }
    }
    co_return out;
}

}  // namespace qv
