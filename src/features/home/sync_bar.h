#pragma once

#include "core/data/repositories/session.h"
#include "core/providers/local_counts.h"
#include "core/sync/sync_status.h"

#include <QWidget>

#include <optional>

namespace qv {
class Container;
}

namespace qv::ui {
class IconButton;
class IconView;
class Text;
}  // namespace qv::ui

namespace qv::features {

// The strip under the home screen's app bar on a connected terminal: the branch and terminal,
// how the sync with the server stands, what the terminal holds, and a button to sync now.
class SyncBar : public QWidget {
    Q_OBJECT
public:
    SyncBar(Container& container, Session session, QWidget* parent = nullptr);

    // The icon, text and whether it is told in the error colour, for a status.
    struct Look {
        QString icon;
        QString text;
        bool error = false;
    };
    // `twentyFourHour`: the time of the last sync is told as 19:05 rather than 7:05 PM.
    static Look lookOf(const SyncStatus& status, bool twentyFourHour = systemUsesTwentyFourHours());
    // The whole line: branch and terminal, the status text, and the counts when known.
    static QString lineOf(const Session& session, const SyncStatus& status, const std::optional<LocalCounts>& counts,
                          bool twentyFourHour = systemUsesTwentyFourHours());
    // The system's own short time format counts hours to 23.
    static bool systemUsesTwentyFourHours();

    ui::Text* textLabel() const { return _text; }
    ui::IconView* icon() const { return _icon; }
    ui::IconButton* refreshButton() const { return _refresh; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    Container& _container;
    Session _session;
    SyncStatus _status;
    std::optional<LocalCounts> _counts;
    ui::IconView* _icon;
    ui::Text* _text;
    ui::IconButton* _refresh;
};

}  // namespace qv::features
