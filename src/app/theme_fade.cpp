/*
 * Lays a snapshot of the window over it as a child label and animates that label's opacity down to
 * zero, after which the label deletes itself.
 */
#include "app/theme_fade.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace qv::app {

ThemeFade* ThemeFade::start(QWidget* window, const QPixmap& before) {
    // A null snapshot means no fade, so callers must accept a null result.
    if (!window || before.isNull()) return nullptr;
    return new ThemeFade(window, before);
}

ThemeFade::ThemeFade(QWidget* window, const QPixmap& before) : QLabel(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);  // taps go to the screen underneath
    setPixmap(before);
    setGeometry(window->rect());
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(1.0);
    setGraphicsEffect(opacity);
    raise();
    show();
    auto* fade = new QPropertyAnimation(opacity, "opacity", this);
    fade->setDuration(durationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Deferred, because the animation emitting this signal is a child of the label being deleted.
    connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    fade->start();
}

}  // namespace qv::app
