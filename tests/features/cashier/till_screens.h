#pragma once

#include "core/providers/core_providers.h"
#include "core/providers/sync_providers.h"
#include "core/security/memory_secure_store.h"
#include "features/cashier/cash_screen.h"
#include "features/cashier/checkout_screen.h"
#include "ui/kit/dialog.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/state_view.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include "support/staff_server.h"
#include "support/wait.h"
#include "till_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <vector>
#include <gtest/gtest.h>

namespace qv::test {

// The till's screens in a real window offscreen, over the demonstration restaurant, with the
// staff server double answering the online benefits.
class TillScreens : public TillFixture {
public:
    explicit TillScreens(std::vector<ProviderOverride> extra = {})
        : secrets(std::make_shared<MemorySecureStore>()), container(overrides(db, secrets, std::move(extra))) {
        await(settings.write("server_url", server.baseUrl()));
        await(secrets->write("token", "secret-token"));
        theme();
        window.resize(1100, 900);
        nav = new ui::Navigator(&window);
        nav->setGeometry(window.rect());
        nav->setRoot(new QWidget);
        bar = new ui::MessageBar(&window);
        window.show();
    }
    ~TillScreens() {
        theme()->setBrightness(Brightness::Light);
        // A sync asked for by a screen must end before the container and the database go. The
        // database runs its statements in order, so once a last one answers every commit before
        // it has asked for its sync; then no new run starts and the one under way is awaited.
        await(settings.read(QStringLiteral("server_url")));
        if (container.isBuilt(syncControllerProvider)) {
            auto& sync = container.notifier(syncControllerProvider);
            sync.stop();
            EXPECT_TRUE(waitUntil([&] { return !sync.isRunning(); }, 60000));
        }
    }

    static std::vector<ProviderOverride> overrides(const std::shared_ptr<db::AppDatabase>& db,
                                                   const std::shared_ptr<MemorySecureStore>& secrets,
                                                   std::vector<ProviderOverride> extra) {
        extra.push_back(databaseProvider.overrideWithValue(db));
        extra.push_back(secureStoreProvider.overrideWithValue(secrets));
        return extra;
    }

    static ThemeController* theme() {
        ThemeController::current();
        static ThemeController* controller = new ThemeController;
        return controller;
    }

    static Session demoCashier() { return Session{.role = AppRole::cajero, .displayName = "Ana Cajera"}; }
    static Session connectedCashier() {
        Session s = demoCashier();
        s.terminalCode = QString("T01");
        return s;
    }

    CashScreen* openTill(Session session = demoCashier()) {
        auto* screen = new CashScreen(container, session);
        pushed.push_back(nav->push(screen));
        return screen;
    }

    CheckoutScreen* openCheckout(const QString& orderId, const QString& sessionId, Session session = demoCashier()) {
        auto* screen = new CheckoutScreen(container, orderId, sessionId, session, "Mesa 3 · T01-000001");
        pushed.push_back(nav->push(screen));
        EXPECT_TRUE(waitUntil([&] {
            return screen->stateView()->state() == ui::StateView::State::Content &&
                   (screen->chargeButton()->isVisible() || screen->emptyLabel()->isVisible());
        }));
        return screen;
    }

    // The widget of `type` under `root` whose text is exactly `text`.
    template <class W = QAbstractButton>
    static W* withText(QWidget* root, const QString& text) {
        for (W* w : root->findChildren<W*>())
            if (w->text() == text && w->isVisibleTo(root)) return w;
        return nullptr;
    }

    ui::Dialog* dialog() const { return qobject_cast<ui::Dialog*>(ui::OverlayPanel::topmost(&window)); }
    ui::Dialog* waitForDialog(const QString& objectName = {}) {
        ui::Dialog* d = nullptr;
        const bool shown = waitUntil([&] {
            d = dialog();
            return d && (objectName.isEmpty() || d->objectName() == objectName);
        });
        return shown ? d : nullptr;
    }
    // Presses a button of the open dialog by its label.
    void press(const QString& label) {
        ui::Dialog* d = dialog();
        ASSERT_NE(d, nullptr) << label.toStdString();
        QAbstractButton* b = withText(d, label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    static void type(ui::TextField* field, const QString& text) {
        field->lineEdit()->clear();
        bool ascii = true;
        for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(field->lineEdit(), text);
        } else {
            field->lineEdit()->insert(text);  // the test keyboard knows ASCII keys only
        }
    }
    static QString dialogText(ui::Dialog* d) {
        QStringList texts;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisibleTo(d) && !l->text().isEmpty()) texts << l->text();
        return texts.join(" | ");
    }

    // Saves the window as build/screenshots/<name>_light.png and _dark.png.
    void screenshot(const QString& name) {
        const QString dir = QStringLiteral(QUENVIRA_BUILD_DIR "/screenshots");
        QDir().mkpath(dir);
        for (Brightness b : {Brightness::Light, Brightness::Dark}) {
            theme()->setBrightness(b);
            // The new style is in force at once; what it asks to lay out again is posted.
            for (int round = 0; round < 5; ++round) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            const QString file = dir + "/" + name + (b == Brightness::Light ? "_light.png" : "_dark.png");
            EXPECT_TRUE(window.grab().toImage().save(file)) << file.toStdString();
        }
        theme()->setBrightness(Brightness::Light);
    }

    StaffServer server;
    std::shared_ptr<MemorySecureStore> secrets;
    Container container;
    QWidget window;
    ui::Navigator* nav;
    ui::MessageBar* bar;
    std::vector<QCoro::Task<QVariant>> pushed;
};

}  // namespace qv::test
