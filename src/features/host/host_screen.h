#pragma once

#include "core/data/repositories/reservation.h"
#include "core/data/repositories/waitlist_entry.h"
#include "ui/kit/page.h"

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
class Text;
template <class Key, class W>
class KeyedChildren;
}

namespace hoststand {
class EmptyView;
class ReservationCard;
class WaitlistView;
}  // namespace hoststand

// The host stand: today's and coming reservations, and the waiting list.
class HostScreen : public ui::Page {
    Q_OBJECT
public:
    explicit HostScreen(Container& container, QWidget* parent = nullptr);
    ~HostScreen() override;

    QList<hoststand::ReservationCard*> reservationCards() const;
    // "Hoy" and "Mañana" headers and the cards' names, in the order shown.
    QStringList reservationOutline() const;
    hoststand::EmptyView* reservationsEmpty() const { return _resEmpty; }
    hoststand::WaitlistView* waitlist() const { return _waitlist; }
    // Why a stored list could not be read (empty while both read well).
    QString listError() const;
    void showTab(int index);
    void openAddDialog();

private:
    class TabIcons;
    void refresh();

    Container& _container;
    QList<Reservation> _reservations;
    QList<WaitlistEntry> _waiting;
    std::optional<QDateTime> _clock;
    QString _reservationsError;
    QString _waitlistError;
    ui::Text* _error;
    QStackedWidget* _pages;
    TabIcons* _tabIcons;
    hoststand::EmptyView* _resEmpty;
    QWidget* _resScroll;
    QVBoxLayout* _resList;
    // Cards stay while their reservation does, so an open table picker survives the clock.
    std::unique_ptr<ui::KeyedChildren<QString, QWidget>> _resItems;
    hoststand::WaitlistView* _waitlist;
};

}  // namespace qv
