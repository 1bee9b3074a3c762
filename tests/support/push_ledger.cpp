/*
 * Installs one handler on the staff server that judges the operations of each push in request
 * order. The handler works on this object's own fields, so a setter called between requests
 * changes the next answer. Recording comes before the decision to drop the reply, which lets a
 * retry meet ids that are already known.
 */
#include "support/push_ledger.h"

#include "support/staff_server.h"

#include <algorithm>

namespace qv::test {

PushLedger::PushLedger(StaffServer& server) {
    server.on("POST", QStringLiteral("/api/v1/staff/sync/push"), [this](const RecordedRequest& r) {
        ++_requests;
        const Json body = r.json();
        const Json& ops = body.at("ops");
        Json results = Json::array();
        // The cap keeps the unsigned subtraction from wrapping: 3 operations with 5 to leave out
        // give 3 - 3 = 0 answered.
        const std::size_t answered = ops.size() - std::min<std::size_t>(ops.size(), std::size_t(_leaveUnanswered));
        for (std::size_t i = 0; i < answered; ++i) {
            const Json& op = ops[i];
            const QString opId = fromStd(op.at("op_id").get<std::string>());
            Json result = Json::object();
            // Only the answer carries the foreign id; the operation is still recorded under its
            // own.
            result["op_id"] = toStd(_foreignIds ? QStringLiteral("foreign-") + opId : opId);
            const auto rejection = _rejections.constFind(opId);
            if (rejection != _rejections.constEnd()) {
                result["status"] = "rechazada";
                // A rejection stored without text is answered with a null error.
                result["error"] = rejection->has_value() ? Json(toStd(**rejection)) : Json(nullptr);
            } else {
                if (!_appliedIds.contains(opId)) {
                    _appliedIds.insert(opId);
                    _applied.append(op);
                }
                result["status"] = "aplicada";
                result["error"] = nullptr;
            }
            results.push_back(result);
        }
        if (_dropNext) {
            _dropNext = false;
            return ScriptedResponse::hangUp();
        }
        Json answer = Json::object();
        answer["results"] = results;
        return ScriptedResponse::json(answer);
    });
}

QStringList PushLedger::appliedIds() const {
    QStringList ids;
    for (const Json& op : _applied) ids << fromStd(op.at("op_id").get<std::string>());
    return ids;
}

void PushLedger::reject(const QString& opId, std::optional<QString> error) { _rejections.insert(opId, std::move(error)); }

}  // namespace qv::test
