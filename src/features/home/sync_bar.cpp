/*
 * Turns the sync status, the session and the local counts into one line of text with an icon. Two
 * watches store the latest status and counts and then call `refresh`, which rebuilds the line from
 * both, so either may arrive first. The wording is in static functions that need no widget:
 * `lineOf` takes its status part from `lookOf`, and `refresh` takes the icon and colour from it
 * too.
 */
#include "features/home/sync_bar.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

namespace qv::features {

// In Qt's time formats a capital H is the hour from 0 to 23: "HH:mm" gives true, "h:mm AP" false.
bool SyncBar::systemUsesTwentyFourHours() {
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    return format.contains(QLatin1Char('H'));
}

// The phase decides first; only an idle sync goes on to its message, then to the time of the last
// sync, and last to "never synced".
SyncBar::Look SyncBar::lookOf(const SyncStatus& status, bool twentyFourHour) {
    const QString message = status.message.value_or(QString());
    switch (status.phase) {
    case SyncPhase::syncing: return {QStringLiteral("sync"), QStringLiteral("Sincronizando…"), false};
    case SyncPhase::offline:
        // Offline from the internet but linked over the local network is not told as an error.
        if (status.lanLinked) {
            return {QStringLiteral("lan_outlined"),
                    message.isEmpty() ? QStringLiteral("Sin internet. Conectado por la red del local.") : message, false};
        }
        return {QStringLiteral("cloud_off"),
                QStringLiteral("Sin conexión. Puedes seguir trabajando; se enviará al volver."), true};
    case SyncPhase::error:
        return {QStringLiteral("error_outline"), message.isEmpty() ? QStringLiteral("Error al sincronizar") : message, true};
    case SyncPhase::idle: break;
    }
    // An idle sync that carries a message shows it in place of the time, in the error colour but
    // with the icon of a finished sync.
    if (status.message) return {QStringLiteral("cloud_done_outlined"), message, true};
    if (status.lastSyncAt) {
        // A fixed locale gives AM and PM whatever the system's language: five past seven in the
        // morning reads "07:05" or "7:05 AM".
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QTime at = status.lastSyncAt->toLocalTime().time();
        const QString time = twentyFourHour ? us.toString(at, QStringLiteral("HH:mm")) : us.toString(at, QLocale::ShortFormat);
        return {QStringLiteral("cloud_done_outlined"), QStringLiteral("Sincronizado ") + time, false};
    }
    return {QStringLiteral("cloud_done_outlined"), QStringLiteral("Aún sin sincronizar"), false};
}

// Branch "Centro", terminal "T1", a sync at 19:05, 40 products and 12 tables give "Centro · T1  ·
// Sincronizado 19:05  ·  40 platillos, 12 mesas".
QString SyncBar::lineOf(const Session& session, const SyncStatus& status, const std::optional<LocalCounts>& counts,
                       bool twentyFourHour) {
    QStringList parts;
    parts << session.branchName.value_or(QString()) + QStringLiteral(" · ") + session.terminalCode.value_or(QString());
    parts << lookOf(status, twentyFourHour).text;
    if (counts) {
        parts << QString::number(counts->products) + QStringLiteral(" platillos, ") + QString::number(counts->tables) +
                     QStringLiteral(" mesas");
    }
    return parts.join(QStringLiteral("  ·  "));
}

SyncBar::SyncBar(Container& container, Session session, QWidget* parent)
    : QWidget(parent), _container(container), _session(std::move(session)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    _icon = new ui::IconView({}, 18);
    row->addWidget(_icon);
    _text = new ui::Text({}, TextRole::BodySmall);
    _text->setElided(true);
    row->addWidget(_text, 1);
    _refresh = new ui::IconButton(QStringLiteral("refresh"), QStringLiteral("Sincronizar ahora"));
    connect(_refresh, &QAbstractButton::clicked, this, [this] {
        detach(_container.notifier(syncControllerProvider).syncNow());
    });
    row->addWidget(_refresh);

    // The watches come after the widgets are made, because `refresh` writes to all of them.
    container.watch(syncControllerProvider, this, [this](const SyncStatus& status) {
        _status = status;
        refresh();
    });
    container.watch(localCountsProvider, this, [this](const AsyncValue<LocalCounts>& counts) {
        _counts = counts.valueOpt();
        refresh();
    });
    // `refresh` sets the colour roles again, and `update` repaints the background, which
    // `paintEvent` reads from the current theme.
    ThemeController::onChange(this, [this] {
        refresh();
        update();
    });
}

void SyncBar::refresh() {
    const Look look = lookOf(_status);
    const auto role = look.error ? ColorRole::Error : ColorRole::OnSurfaceVariant;
    _icon->setIcon(look.icon);
    _icon->setColorRole(role);
    _text->setColorRole(role);
    _text->setText(lineOf(_session, _status, _counts));
    // The label is elided when the strip is narrow, so the tooltip carries the line as well.
    _text->setToolTip(_text->text());
    // While a sync runs the button is off, so a second one cannot be asked for from here.
    _refresh->setEnabled(_status.phase != SyncPhase::syncing);
}

void SyncBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ThemeController::current().colors.surfaceContainerHighest);
}

}  // namespace qv::features
