#pragma once

#include "core/data/repositories/reservation.h"
#include "ui/kit/card.h"

#include <QDateTime>

#include <optional>

class QHBoxLayout;

namespace qv {

class Container;

namespace ui {
class Button;
class FlowLayout;
class Pill;
class Text;
}  // namespace ui

namespace hoststand {

// One reservation at the host stand: time and party, who and what, its state (or how late it
// is) and the actions for a coming party.
class ReservationCard : public ui::Card {
    Q_OBJECT
public:
    explicit ReservationCard(Container& container, QWidget* parent = nullptr);

    void setReservation(const Reservation& reservation, const QDateTime& clock);
    const Reservation& reservation() const { return _reservation; }

    // Minutes late of a pending or confirmed reservation; 0 otherwise.
    static qint64 lateMinutes(const Reservation& r, const QDateTime& clock);
    static QString statusLabel(const QString& status);
    static QString hhmm(const QDateTime& t);

    QString chipText() const;
    QString detailsText() const;
    QString notesText() const;
    QStringList buttonLabels() const;
    ui::Button* button(const QString& label) const;

private:
    void update(std::optional<QString> status, std::optional<qint64> tableId = std::nullopt,
                std::optional<QString> tableName = std::nullopt);
    void pickTable(bool seat);
    void whatsapp();

    Container& _container;
    Reservation _reservation;
    QDateTime _clock;
    bool _built = false;
    QWidget* _timeBlock;
    ui::Text* _time;
    ui::Text* _party;
    ui::Text* _name;
    ui::Text* _details;
    ui::Text* _notes;
    ui::Pill* _chip;
    QWidget* _actionsHost;
    ui::FlowLayout* _actions;
};

}  // namespace hoststand
}  // namespace qv
