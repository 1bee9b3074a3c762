/*
 * Reads the fiscal invoice range from JSON, formats numbers with its prefix and writes the range
 * back as JSON. Reading is strict: the first missing or mistyped key throws, so a caller gets a
 * whole range or none.
 */
#include "core/domain/invoice_range_info.h"

#include "core/util/iso_time.h"

namespace qv {

namespace {

QDateTime parseDeadline(const QString& text) {
    const QString t = text.trimmed();
    // Ten characters is the length of a bare date such as "2025-12-31". An impossible one such as
    // "2025-02-30" is not retried as a date-time but falls to the throw below.
    if (t.size() == 10) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid()) return date.startOfDay();
    } else {
        const QDateTime dt = parseIsoTime(t);
        if (dt.isValid()) return dt;
    }
    throw JsonTypeError("\"deadline\" must be an ISO-8601 date or date-time");
}

}  // namespace

InvoiceRangeInfo InvoiceRangeInfo::fromJson(const Json& json) {
    if (!json.is_object()) throw JsonTypeError("invoice range must be an object");
    InvoiceRangeInfo r;
    r.id = json::requireInt(json, "id");
    r.cai = json::requireString(json, "cai");
    r.prefix = json::requireString(json, "prefix");
    r.rangeStart = json::requireInt(json, "range_start");
    r.rangeEnd = json::requireInt(json, "range_end");
    r.nextNumber = json::requireInt(json, "next_number");
    r.deadline = parseDeadline(json::requireString(json, "deadline"));
    return r;
}

QString InvoiceRangeInfo::format(qint64 number) const {
    return prefix + QString::number(number).rightJustified(8, QLatin1Char('0'));
}

Json InvoiceRangeInfo::toJson(std::optional<qint64> next) const {
    Json j = Json::object();
    j["id"] = id;
    j["cai"] = toStd(cai);
    j["prefix"] = toStd(prefix);
    j["range_start"] = rangeStart;
    j["range_end"] = rangeEnd;
    // A given number is written without changing this object's own counter.
    j["next_number"] = next.value_or(nextNumber);
    // The time of day is lost here, so a deadline with a time reads back as the start of that day.
    j["deadline"] = toStd(deadline.date().toString(Qt::ISODate));
    return j;
}

}  // namespace qv
