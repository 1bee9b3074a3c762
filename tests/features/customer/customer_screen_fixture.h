/*
 * Gives each customer screen test a visible 1100 by 820 window holding a navigator and a message
 * bar, with link opening and location replaced by fakes. SetUp() puts an empty root page in place,
 * push() lays a screen over it, and waitFor() lets the event loop run until a condition holds.
 * shoot() repeats that cycle once per brightness and saves what the window shows.
 */
#pragma once

// The customer screens in a real window (offscreen) over the customer test environment: a
// navigator with the application's message bar, and light/dark screenshots.

#include "core/async/detach.h"
#include "core/providers/shell_providers.h"
#include "support/customer_test_env.h"
#include "support/fake_location_service.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/theme/theme_controller.h"
#include "ui/url_launcher.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace qv::test {

// Records the links a screen opens instead of opening them.
class RecordingUrlLauncher : public ui::UrlLauncher {
public:
    // Reports success whatever the link, so screens follow their normal path.
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

class CustomerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1100, 820);
        nav = new ui::Navigator(&window);
        nav->setGeometry(window.rect());
        nav->setRoot(new QWidget);
        bar = new ui::MessageBar(&window);
        window.show();
    }

    // Does not wait for the navigator's result. It returns after the layout has settled, so sizes
    // can be read at once.
    template <class P>
    P* push(P* page) {
        detach(nav->push(page));
        EXPECT_TRUE(layoutsDone(&window));
        return page;
    }
    ui::Page* top() const { return qobject_cast<ui::Page*>(nav->top()); }
    [[nodiscard]] bool waitFor(const std::function<bool()>& done, int ms = 5000) { return waitUntil(done, ms); }

    // Builds the screen in light and in dark and saves both pictures under build/screenshots.
    void shoot(const QString& name, const std::function<void()>& build) {
        // One controller serves the whole test run.
        static ThemeController* controller = new ThemeController;
        const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        for (Brightness b : {Brightness::Light, Brightness::Dark}) {
            // The brightness is set before the screen is built, and the previous page is popped
            // first, so no picture shows a page from the other theme.
            controller->setBrightness(b);
            nav->popToRoot();
            ASSERT_TRUE(layoutsDone(&window));
            build();
            ASSERT_TRUE(layoutsDone(&window));
            const QString file = dir + QStringLiteral("/%1_%2.png").arg(name, b == Brightness::Light ? "light" : "dark");
            ASSERT_TRUE(window.grab().toImage().save(file)) << file.toStdString();
        }
        controller->setBrightness(Brightness::Light);
    }

    // Members are built in this order: both fakes must exist before env, which hands them to its
    // providers.
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<FakeLocationService> location = std::make_shared<FakeLocationService>();
    CustomerTestEnv env{{ui::urlLauncherProvider.overrideWithValue(launcher),
                         locationServiceProvider.overrideWithValue(location)}};
    // Declared after env and so destroyed before it, which means screens in the window go while
    // their container still exists.
    QWidget window;
    ui::Navigator* nav = nullptr;
    ui::MessageBar* bar = nullptr;
};

}  // namespace qv::test
