#pragma once

#include <QObject>

namespace qv {

// Announces each change of the theme in force; lives for the whole process, so widgets can
// connect to it whether or not a ThemeController exists yet.
class ThemeEvents : public QObject {
    Q_OBJECT
public:
    static ThemeEvents& instance();

signals:
    void changed();

private:
    ThemeEvents() = default;
};

}  // namespace qv
