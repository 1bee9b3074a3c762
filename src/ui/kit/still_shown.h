#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace qv::ui {

// Taken before a co_await, asked after it: false once the screen is gone (destroyed, or closed
// by its navigator and waiting to be deleted), so the flow stops instead of touching it.
//
//   StillShown shown(this);
//   auto answer = co_await dialog->exec(this);
//   if (!shown) co_return;
class StillShown {
public:
    explicit StillShown(QObject* screen) : _screen(screen) {}

    explicit operator bool() const {
        for (QObject* o = _screen.data(); o; o = o->parent()) {
            if (o->property("qvGone").toBool()) return false;
        }
        return !_screen.isNull();
    }
    bool operator!() const { return !static_cast<bool>(*this); }

private:
    QPointer<QObject> _screen;
};

}  // namespace qv::ui
