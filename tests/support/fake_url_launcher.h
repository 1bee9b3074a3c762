#pragma once

#include "ui/url_launcher.h"

#include <QList>

namespace qv::test {

// Records the links it is asked to open and reports success or failure as scripted.
class FakeUrlLauncher : public ui::UrlLauncher {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return succeeds;
    }

    bool succeeds = true;
    QList<QUrl> opened;
};

}  // namespace qv::test
