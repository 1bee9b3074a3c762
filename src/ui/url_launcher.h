#pragma once

#include "core/di/provider.h"

#include <QUrl>

namespace qv::ui {

// Opens links (chat, directions) with the system's handler. Screens take it from their provider
// so tests can put a fake in its place that reports success or failure.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether the system opened the link.
    virtual bool open(const QUrl& url);
};

// The process's launcher; tests override it with a fake.
extern const Provider<UrlLauncher> urlLauncherProvider;

}  // namespace qv::ui
