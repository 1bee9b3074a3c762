/*
 * Turns a relayed operation into JSON and back, and holds the list of operation types that
 * terminals share over the hub.
 */
#include "core/hub/relayed_op.h"

#include "core/domain/op_types.h"

namespace qv {

Json RelayedOp::toJson() const {
    Json j = Json::object();
    j["op_id"] = toStd(opId);
    j["type"] = toStd(type);
    j["aggregate_id"] = toStd(aggregateId);
    j["payload"] = payload;
    j["origin"] = toStd(origin);
    return j;
}

RelayedOp RelayedOp::fromJson(const Json& j) {
    if (!j.is_object()) throw JsonTypeError("relayed operation: not an object");
    RelayedOp op;
    op.opId = json::requireString(j, "op_id");
    op.type = json::requireString(j, "type");
    op.aggregateId = json::requireString(j, "aggregate_id");
    // Only the outer shape is checked here; the keys inside the payload are checked by the handler
    // that applies it.
    op.payload = json::requireObject(j, "payload");
    op.origin = json::optString(j, "origin").value_or(QString());
    return op;
}

const QStringList& relayedKinds() {
    // A type added here also needs a case in handlerFor, which gives null for types it does not
    // know.
    static const QStringList kinds{opType::orderOpen,   opType::orderAddItems,  opType::orderRemoveItems,
                                   opType::orderSend,   opType::orderCancel,    opType::orderMoveTable,
                                   opType::itemsAdvance, opType::itemVoid,      opType::paymentRegister};
    return kinds;
}

bool isRelayedKind(const QString& type) { return relayedKinds().contains(type); }

}  // namespace qv
