/*
 * Turns an invoice number range into an object and back to JSON, and formats numbers within it.
 * fromJson requires each field and throws JsonTypeError for a value that is not an object or a
 * deadline that does not parse; toJson writes the same keys, so its output can be read again.
 */
#include "core/data/repositories/invoice_range_info.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace qv {

namespace {

QDateTime parseDeadline(const QString& text) {
    const QString t = text.trimmed();
    // Ten characters can only be a bare date such as 2025-01-31, which becomes the start of that
    // local day. An invalid one falls through to the throw below.
    if (t.size() == 10) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid()) return date.startOfDay();
    } else {
        QString isoText = t;
        // Accepts "2025-01-31 23:59:59" by putting the T that ISO format expects at index 10.
        if (isoText.size() > 10 && isoText.at(10) == QLatin1Char(' ')) isoText[10] = QLatin1Char('T');
        // Qt rounds a longer fraction to milliseconds, which turns an end of day such as
        // 23:59:59.999999 into the next day's midnight; cut it to milliseconds instead.
        const QRegularExpression longFraction(QStringLiteral("([.,]\\d{3})\\d+"));
        isoText.replace(longFraction, QStringLiteral("\\1"));
        QDateTime dt = QDateTime::fromString(isoText, Qt::ISODateWithMs);
        if (dt.isValid()) return dt.toLocalTime();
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

// Pads to eight digits: 123 gives the prefix followed by 00000123. A longer number is kept whole.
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
    // `next` replaces the stored number in the output only; the object stays unchanged.
    j["next_number"] = next.value_or(nextNumber);
    j["deadline"] = toStd(deadline.date().toString(Qt::ISODate));
    return j;
}

}  // namespace qv
