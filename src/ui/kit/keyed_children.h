#pragma once

#include "ui/kit/flow_layout.h"
#include "ui/kit/tile_grid_layout.h"

#include <QBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace qv::ui {

// Keeps one child widget per key in a layout and updates it in place when the screen is
// rebuilt from new data, so focus, scroll position and running animations survive; widgets
// of keys that went are deleted, new keys get new widgets, and the order follows the data.
// Works with QBoxLayout, FlowLayout and TileGridLayout; `firstIndex` leaves that many items
// of the layout before the keyed ones (a heading, say).
template <class Key, class W = QWidget>
class KeyedChildren {
public:
    explicit KeyedChildren(QLayout* layout, int firstIndex = 0) : _layout(layout), _first(firstIndex) {
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            _insert = [box](int i, QWidget* w) { box->insertWidget(i, w); };
        } else if (auto* flow = qobject_cast<FlowLayout*>(layout)) {
            _insert = [flow](int i, QWidget* w) { flow->insertWidget(i, w); };
        } else if (auto* grid = qobject_cast<TileGridLayout*>(layout)) {
            _insert = [grid](int i, QWidget* w) { grid->insertWidget(i, w); };
        } else {
            throw std::logic_error("KeyedChildren needs a box, flow or tile grid layout");
        }
    }

    // `keyOf(item)` gives the key, `make(item)` a new widget, `update(widget, item)` refreshes
    // a widget (new or kept) from the item.
    // Items must have distinct keys: a repeated key would leave an item without its widget, so
    // such an update is refused whole (std::logic_error) before any widget changes.
    template <class Items, class KeyOf, class Make, class Update>
    void update(const Items& items, KeyOf keyOf, Make make, Update update) {
        std::vector<Key> keys;
        std::set<Key> seen;
        for (const auto& item : items) {
            keys.push_back(keyOf(item));
            if (!seen.insert(keys.back()).second) {
                qCritical("KeyedChildren: two items share one key; the list was not updated");
                throw std::logic_error("KeyedChildren: repeated key");
            }
        }
        std::map<Key, QPointer<W>> next;
        std::vector<W*> order;
        std::size_t index = 0;
        for (const auto& item : items) {
            const Key& key = keys[index++];
            W* w = nullptr;
            auto it = _widgets.find(key);
            if (it != _widgets.end() && it->second) {
                w = it->second;
                _widgets.erase(it);
            } else {
                w = make(item);
            }
            update(w, item);
            next.emplace(key, w);
            order.push_back(w);
        }
        for (auto& [key, w] : _widgets) {
            if (!w) continue;
            _layout->removeWidget(w);
            w->hide();
            w->deleteLater();  // may be the widget whose signal started this update
        }
        _widgets = std::move(next);
        for (int i = 0; i < static_cast<int>(order.size()); ++i) {
            W* w = order[i];
            if (_layout->indexOf(w) != _first + i) {
                _layout->removeWidget(w);
                _insert(_first + i, w);
            }
            if (w->isHidden()) w->show();
        }
    }

    W* find(const Key& key) const {
        auto it = _widgets.find(key);
        return it == _widgets.end() ? nullptr : it->second.data();
    }
    int size() const { return static_cast<int>(_widgets.size()); }

private:
    QLayout* _layout;
    int _first;
    std::function<void(int, QWidget*)> _insert;
    std::map<Key, QPointer<W>> _widgets;
};

}  // namespace qv::ui
