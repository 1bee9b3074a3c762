/*
 * Passes links to the desktop's URL handler and supplies the default launcher.
 */
#include "ui/url_launcher.h"

#include <QDesktopServices>

namespace qv::ui {

const Provider<UrlLauncher> urlLauncherProvider{QStringLiteral("urlLauncher"),
                                                [](Ref&) { return std::make_shared<UrlLauncher>(); }};

bool UrlLauncher::open(const QUrl& url) {
    // An invalid URL, including an empty one, returns false without reaching the system.
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace qv::ui
