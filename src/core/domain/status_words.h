/*
 * Defines each family of status words as string constants in a namespace of its own, with an `all`
 * list that gathers the family. Words recur across families: "pendiente" stands in five of them,
 * so the namespace tells which one is meant, and a comparison with the wrong family still compiles
 * and may even match. Matching is exact, so case, gender and underscores all count. The one rule
 * kept here is isClosed, which derivedOrderStatus asks before it looks at any line.
 */
#pragma once

// The status words shared by the tables, the screens, the server and the LAN hub. Each list is
// complete; the words travel unchanged.

#include <QString>
#include <QStringList>

namespace qv {

namespace orderStatus {
// derivedOrderStatus does not produce this word; an open order just keeps it while its lines are
// all pending or void.
inline const QString abierto = QStringLiteral("abierto");
inline const QString enviado = QStringLiteral("enviado");
inline const QString listo = QStringLiteral("listo");
inline const QString entregado = QStringLiteral("entregado");
// This word and "anulado" are the two that isClosed tests, so line progress no longer changes an
// order that has either.
inline const QString pagado = QStringLiteral("pagado");
inline const QString anulado = QStringLiteral("anulado");
// Copies of the constants above; a new word has to be added here as well, or code that checks
// against the list will not know it.
inline const QStringList all{abierto, enviado, listo, entregado, pagado, anulado};
// A closed order takes no more changes at the table.
inline bool isClosed(const QString& status) { return status == pagado || status == anulado; }
}  // namespace orderStatus

namespace lineStatus {
// lineRank compares the words one by one, so the order in `all` does not set the ranks.
inline const QString pendiente = QStringLiteral("pendiente");
inline const QString enviado = QStringLiteral("enviado");
// No order word corresponds to this one: an order whose lowest line is here stays "enviado".
inline const QString enPreparacion = QStringLiteral("en_preparacion");
inline const QString listo = QStringLiteral("listo");
inline const QString entregado = QStringLiteral("entregado");
// Has no rank and is skipped by derivedOrderStatus, so a void line neither holds its order back
// nor moves it on.
inline const QString anulado = QStringLiteral("anulado");
inline const QStringList all{pendiente, enviado, enPreparacion, listo, entregado, anulado};
}  // namespace lineStatus

namespace tableStatus {
inline const QString libre = QStringLiteral("libre");
inline const QString ocupada = QStringLiteral("ocupada");
// The value has an underscore where the constant has a capital; the value is what travels.
inline const QString esperandoCuenta = QStringLiteral("esperando_cuenta");
inline const QString reservada = QStringLiteral("reservada");
inline const QString fueraServicio = QStringLiteral("fuera_servicio");
inline const QStringList all{libre, ocupada, esperandoCuenta, reservada, fueraServicio};
}  // namespace tableStatus

namespace orderChannel {
// Also a word of terminalType, so the text alone does not tell a channel from a terminal.
inline const QString mesa = QStringLiteral("mesa");
inline const QString llevar = QStringLiteral("llevar");
inline const QString domicilio = QStringLiteral("domicilio");
inline const QStringList all{mesa, llevar, domicilio};
}  // namespace orderChannel

namespace cashSessionStatus {
// Feminine, unlike the order's "abierto"; the two do not compare equal.
inline const QString abierta = QStringLiteral("abierta");
inline const QString cerrada = QStringLiteral("cerrada");
inline const QStringList all{abierta, cerrada};
}  // namespace cashSessionStatus

namespace cashMovementType {
inline const QString entrada = QStringLiteral("entrada");
inline const QString salida = QStringLiteral("salida");
inline const QStringList all{entrada, salida};
}  // namespace cashMovementType

namespace invoiceStatus {
inline const QString emitida = QStringLiteral("emitida");
// Invoices use "anulada" while orders and lines use "anulado"; testing an invoice with the other
// form is false without any error.
inline const QString anulada = QStringLiteral("anulada");
inline const QStringList all{emitida, anulada};
}  // namespace invoiceStatus

namespace paymentStatus {
inline const QString aprobado = QStringLiteral("aprobado");
inline const QString reembolsado = QStringLiteral("reembolsado");
inline const QStringList all{aprobado, reembolsado};
}  // namespace paymentStatus

namespace paymentMethodType {
inline const QString efectivo = QStringLiteral("efectivo");
inline const QString tarjeta = QStringLiteral("tarjeta");
inline const QString transferencia = QStringLiteral("transferencia");
inline const QString tarjetaRegalo = QStringLiteral("tarjeta_regalo");
inline const QString puntos = QStringLiteral("puntos");
inline const QStringList all{efectivo, tarjeta, transferencia, tarjetaRegalo, puntos};
}  // namespace paymentMethodType

namespace deliveryStatus {
inline const QString pendiente = QStringLiteral("pendiente");
inline const QString asignado = QStringLiteral("asignado");
inline const QString enCamino = QStringLiteral("en_camino");
// Same text as the order and line word, but a separate state: derivedOrderStatus reads line words
// and not this one.
inline const QString entregado = QStringLiteral("entregado");
inline const QString fallido = QStringLiteral("fallido");
inline const QStringList all{pendiente, asignado, enCamino, entregado, fallido};
}  // namespace deliveryStatus

namespace printJobStatus {
inline const QString pendiente = QStringLiteral("pendiente");
inline const QString impreso = QStringLiteral("impreso");
inline const QStringList all{pendiente, impreso};
}  // namespace printJobStatus

namespace printerPurpose {
inline const QString comanda = QStringLiteral("comanda");
inline const QString factura = QStringLiteral("factura");
inline const QString ambos = QStringLiteral("ambos");
inline const QStringList all{comanda, factura, ambos};
}  // namespace printerPurpose

namespace printerConnection {
inline const QString lan = QStringLiteral("lan");
inline const QString windows = QStringLiteral("windows");
inline const QStringList all{lan, windows};
}  // namespace printerConnection

namespace outboxStatus {
// The family has just two words, with none for an operation that was accepted.
inline const QString pendiente = QStringLiteral("pendiente");
inline const QString rechazada = QStringLiteral("rechazada");
inline const QStringList all{pendiente, rechazada};
}  // namespace outboxStatus

namespace reservationStatus {
inline const QString pendiente = QStringLiteral("pendiente");
inline const QString confirmada = QStringLiteral("confirmada");
// Reservations use "sentada" and the waitlist "sentado", so the two constants are not
// interchangeable.
inline const QString sentada = QStringLiteral("sentada");
inline const QString completada = QStringLiteral("completada");
inline const QString cancelada = QStringLiteral("cancelada");
inline const QString noLlego = QStringLiteral("no_llego");
inline const QStringList all{pendiente, confirmada, sentada, completada, cancelada, noLlego};
}  // namespace reservationStatus

namespace waitlistStatus {
inline const QString esperando = QStringLiteral("esperando");
inline const QString avisado = QStringLiteral("avisado");
inline const QString sentado = QStringLiteral("sentado");
inline const QString seFue = QStringLiteral("se_fue");
inline const QStringList all{esperando, avisado, sentado, seFue};
}  // namespace waitlistStatus

namespace terminalType {
inline const QString caja = QStringLiteral("caja");
inline const QString mesero = QStringLiteral("mesero");
inline const QString kds = QStringLiteral("kds");
inline const QString mesa = QStringLiteral("mesa");
inline const QStringList all{caja, mesero, kds, mesa};
}  // namespace terminalType

}  // namespace qv
