#pragma once

#include <QDateTime>

#include <functional>

namespace qv {

// The current local time; repositories take one so tests can fix "now".
using Clock = std::function<QDateTime()>;

inline QDateTime systemNow() { return QDateTime::currentDateTime(); }

}  // namespace qv
