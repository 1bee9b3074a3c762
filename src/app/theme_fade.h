#pragma once

#include <QLabel>
#include <QPixmap>

namespace qv::app {

// The window as it looked before a theme change, laid over the re-themed window and faded out,
// so a new brand colour blends in instead of switching at once. Deletes itself when done.
class ThemeFade : public QLabel {
    Q_OBJECT
public:
    static constexpr int durationMs = 200;

    // Starts a fade over `window` from `before`; nothing when `before` is empty.
    static ThemeFade* start(QWidget* window, const QPixmap& before);

private:
    ThemeFade(QWidget* window, const QPixmap& before);
};

}  // namespace qv::app
