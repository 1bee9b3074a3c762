#pragma once

#include "app/resto_app.h"
#include "support/shell_container.h"
#include "support/wait.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/theme/theme_controller.h"

#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::test {

// The application's root view in a window of fixed size, over a ShellContainer: what the program
// shows, driven offscreen.
class AppWindow {
public:
    explicit AppWindow(ShellContainer& shell, QSize size = {1024, 768}) {
        window.resize(size);
        root = new app::RestoApp(*shell, &window);
        root->setGeometry(window.rect());
        window.show();
    }
    ~AppWindow() { root->theme()->setBrightness(Brightness::Light); }

    // The screen at the bottom of the navigator, as T (null while it is another).
    template <class T>
    T* rootAs() const {
        return qobject_cast<T*>(root->navigator()->root());
    }
    template <class T>
    T* waitForRoot(int timeoutMs = 10000) const {
        return waitUntil([&] { return rootAs<T>() != nullptr; }, timeoutMs) ? rootAs<T>() : nullptr;
    }
    QString message() const { return root->messageBar()->isShowing() ? root->messageBar()->text() : QString(); }

    // Writes build/screenshots/<name>_light.png and _dark.png of the window as it is.
    void screenshots(const QString& name) {
        const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        for (const auto brightness : {Brightness::Light, Brightness::Dark}) {
            root->theme()->setBrightness(brightness);
            EXPECT_TRUE(layoutsDone(&window));
            const QString file = dir + QLatin1Char('/') + name +
                                 (brightness == Brightness::Light ? QStringLiteral("_light.png") : QStringLiteral("_dark.png"));
            window.grab().toImage().save(file);
        }
        root->theme()->setBrightness(Brightness::Light);
    }

    QWidget window;
    app::RestoApp* root;
};

}  // namespace qv::test
