#pragma once

#include "core/data/repositories/waitlist_entry.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <memory>
#include <utility>

class QVBoxLayout;

namespace qv {

class Container;

namespace ui {
template <class Key, class W>
class KeyedChildren;
class Text;
}

namespace hoststand {

class WaitlistRow;

// The parties waiting for a table: position, how long they have waited against the minutes
// they were quoted, and tell / seated / gone.
class WaitlistView : public QWidget {
    Q_OBJECT
public:
    explicit WaitlistView(Container& container, QWidget* parent = nullptr);
    ~WaitlistView() override;

    // Entries already filtered to those waiting, in the stored order. Rows are kept and updated
    // in place, so a tap as the clock ticks still lands on its button.
    void setEntries(const QList<WaitlistEntry>& entries, const QDateTime& clock);
    // One card per party, in list order.
    QList<QWidget*> rows() const;
    static ui::Text* subtitleOf(const QWidget* row);
    QWidget* emptyView() const { return _empty; }

    static qint64 waitedMinutes(const WaitlistEntry& e, const QDateTime& clock);

private:
    void setStatus(const WaitlistEntry& entry, const QString& status);
    void notify(const WaitlistEntry& entry);

    Container& _container;
    QWidget* _empty;
    QVBoxLayout* _list;
    // By entry id and, for an id listed more than once, its occurrence.
    std::unique_ptr<ui::KeyedChildren<std::pair<QString, int>, WaitlistRow>> _rows;
};

}  // namespace hoststand
}  // namespace qv
