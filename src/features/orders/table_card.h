#pragma once

#include "core/data/local/app_database.h"
#include "ui/kit/card.h"

#include <QDateTime>

#include <optional>

namespace qv {

namespace ui {
class Text;
}

// One dining table on the map: name, state, a "ready to serve" mark and the seats. Tapping runs
// the screen's action unless the table is out of service.
class TableCard : public ui::Card {
    Q_OBJECT
public:
    explicit TableCard(QWidget* parent = nullptr);

    void set(const db::DiningTable& table, std::optional<QDateTime> reservation, bool ready);

    // "Libre", "Ocupada", "Reservada 19:30", ... for a table and its reservation in the window.
    static QString stateLabel(const db::DiningTable& table, const std::optional<QDateTime>& reservation);
    static Tone stateTone(const db::DiningTable& table, const std::optional<QDateTime>& reservation);

    const db::DiningTable& table() const { return _table; }
    ui::Text* nameLabel() const { return _name; }
    ui::Text* stateText() const { return _state; }
    QWidget* readyMark() const { return _ready; }

    static constexpr int width = 150;
    static constexpr int minHeight = 110;

signals:
    void tapped(const db::DiningTable& table);

private:
    db::DiningTable _table{};
    std::optional<QDateTime> _reservation;
    bool _readyShown = false;
    bool _shown = false;
    ui::Text* _name;
    ui::Text* _state;
    QWidget* _ready;
    ui::Text* _seats;
};

}  // namespace qv
