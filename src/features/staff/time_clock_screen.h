#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/session.h"
#include "ui/kit/page.h"

#include <QDateTime>

#include <optional>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class Button;
class StateView;
class Text;
}  // namespace ui

// Clocking in and out for the signed-in user: the running shift, the button and the last
// closed shifts. Works offline; the marks travel with the next sync.
class TimeClockScreen : public ui::Page {
    Q_OBJECT
public:
    // The session must have a user id.
    TimeClockScreen(Container& container, Session session, QWidget* parent = nullptr);

    ui::StateView* state() const { return _state; }
    ui::Text* stateLine() const { return _stateLine; }
    ui::Button* clockButton() const { return _button; }
    ui::Text* recentHeading() const { return _recentHeading; }
    // Titles and worked times of the listed shifts.
    QList<std::pair<QString, QString>> recentRows() const;

    // "08:05" and "05/03" in local time.
    static QString hour(const QDateTime& t);
    static QString day(const QDateTime& t);

private:
    void refresh();
    void toggle(bool open);

    Container& _container;
    Session _session;
    std::optional<db::TimeEntry> _open;
    QList<db::TimeEntry> _recent;
    std::optional<QDateTime> _tick;

    ui::StateView* _state;
    ui::Text* _stateLine;
    ui::Button* _button;
    ui::Text* _recentHeading;
    QVBoxLayout* _recentList;
};

}  // namespace qv
