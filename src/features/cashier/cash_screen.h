#pragma once

#include "core/data/local/tables.h"
#include "core/data/repositories/session.h"
#include "core/di/container.h"
#include "ui/kit/page.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace qv::ui {
class Button;
class Chip;
class IconButton;
class StateView;
}  // namespace qv::ui

namespace qv {

class CashBody;
class OpenCashForm;

// The till of this terminal: opens a cash session with its float, lists what is left to charge
// and the shift's invoices, records cash movements, and closes with a blind count.
class CashScreen : public ui::Page {
    Q_OBJECT
public:
    CashScreen(Container& container, Session session, QWidget* parent = nullptr);

    // For tests: what the screen shows now.
    OpenCashForm* openForm() const;
    CashBody* cashBody() const;
    ui::StateView* stateView() const { return _state; }
    ui::Chip* pendingChip() const { return _pending; }
    ui::IconButton* movementButton() const { return _movement; }
    ui::Button* closeButton() const { return _close; }

    QCoro::Task<void> closeTill(db::CashSession cashSession);
    QCoro::Task<void> recordMovement(db::CashSession cashSession);

private:
    void showSession(const std::optional<db::CashSession>& session);

    Container& _container;
    Session _session;
    ui::StateView* _state;
    QWidget* _holder;
    ui::Chip* _pending;
    ui::IconButton* _movement;
    ui::Button* _close;
    std::optional<db::CashSession> _open;
    QPointer<QWidget> _content;
    bool _closing = false;
};

}  // namespace qv
