/*
 * Checks that pages, dialogs and sheets can be awaited as tasks and that each task ends however
 * its screen closes: by a result, the back button, a dismissal, a new root or deletion. The tests
 * start a task, act on the widgets as a user would, then run the event loop until the recorded
 * outcome is done. The last tests cover the message bar's timing and buttons, and the guard that
 * tells a flow whether its screen is still shown.
 */
#include "support/wait.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page.h"
#include "ui/kit/still_shown.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace qv;
using namespace qv::ui;

namespace {
// Keeps a task running and records its result once it ends.
template <class T>
struct Outcome {
    // Empty until the task ends. For tasks that give a QVariant, a present but invalid value means
    // closed without a result.
    std::optional<T> value;
    bool done = false;
};

// Runs the task inside a small wrapper coroutine and returns at once with the shared outcome. The
// task begins right away, so a test can check the pushed page or open panel on the next line.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T>&& task) {
    auto out = std::make_shared<Outcome<T>>();
    // The task and the outcome are passed as parameters because a coroutine keeps those in its own
    // frame. Captures would belong to the lambda object, which is gone after this statement while
    // the coroutine may still be suspended.
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<void> {
        o->value = co_await std::move(t);
        // Set after the value, so a test that sees done can read the value.
        o->done = true;
    }(std::move(task), out);
    return out;
}

// An 800 × 600 shown window filled by a navigator with an empty root page. The navigator is a
// child of the window and is deleted with it.
struct Window {
    QWidget window;
    Navigator* nav;
    Window() {
        window.resize(800, 600);
        nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        nav->setRoot(new QWidget);
        window.show();
    }
};
}  // namespace

// Stacks two pages and closes them from the top down, once with a value and once with the back
// button. Each close must end its own task and uncover the page beneath.
TEST(Navigator, PushIsAwaitedUntilThePageCloses) {
    Window w;
    auto* page = new Page("Mesas");
    auto result = start(w.nav->push(page));
    EXPECT_EQ(w.nav->top(), page);
    EXPECT_TRUE(page->appBar()->backButton()->isVisibleTo(page));
    EXPECT_FALSE(result->done);

    auto* inner = new Page("Pedido");
    auto innerResult = start(w.nav->push(inner));
    StillShown innerShown(inner);
    inner->finish(QString("A-12"));
    // Checked before the event loop runs again: the guard must turn false with finish() itself,
    // not when the page is later deleted.
    EXPECT_FALSE(innerShown);  // closed: flows that awaited stop here
    ASSERT_TRUE(test::waitUntil([&] { return innerResult->done; }));
    EXPECT_EQ(innerResult->value->toString(), "A-12");
    EXPECT_EQ(w.nav->top(), page);

    // The back button closes with nothing.
    QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return result->done; }));
    EXPECT_FALSE(result->value->isValid());
    EXPECT_EQ(w.nav->top(), w.nav->root());
}

// Closes the lower of two pages. Its own task gets the 1, while the page above ends with an
// invalid value because nobody chose anything there.
TEST(Navigator, PagesAboveAClosedPageCloseWithIt) {
    Window w;
    auto* a = new Page("A");
    auto* b = new Page("B");
    auto ra = start(w.nav->push(a));
    auto rb = start(w.nav->push(b));
    QPointer<Page> gone = b;
    a->finish(1);
    ASSERT_TRUE(test::waitUntil([&] { return ra->done && rb->done; }));
    EXPECT_EQ(ra->value->toInt(), 1);
    EXPECT_FALSE(rb->value->isValid());
    // Closed pages are deleted later through a posted event, so that event is delivered here
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST(Navigator, ANewRootEndsTheFlowsOfTheOldOne) {
    Window w;
    // A child of the old root, to show that replacing the root ends the guard for widgets inside
    // it too, not only for pushed pages.
    auto* pinPad = new QWidget(w.nav->root());
    StillShown shown(pinPad);
    auto* page = new Page("Pedido");
    auto pushed = start(w.nav->push(page));
    StillShown pageShown(page);
    w.nav->setRoot(new QWidget);  // signed in: the home screen replaces the start screen
    EXPECT_FALSE(shown);  // still there until the event loop deletes it, but gone
    EXPECT_FALSE(pageShown);
    ASSERT_TRUE(test::waitUntil([&] { return pushed->done; }));
}

// The window is on the heap so that it can be deleted while the push is still pending. The outcome
// is shared with the coroutine and outlives the window.
TEST(Navigator, APushResolvesWhenTheNavigatorGoes) {
    auto* w = new Window;
    auto r = start(w->nav->push(new Page("Caja")));
    delete w;
    ASSERT_TRUE(test::waitUntil([&] { return r->done; }));
    EXPECT_FALSE(r->value->isValid());
}

// Each action carries the value the dialog ends with, so clicking the filled one gives true.
// Afterwards no panel may be left over the window.
TEST(Dialog, ResolvesWithTheChosenAction) {
    Window w;
    auto* d = new Dialog("¿Liberar Mesa 4?");
    d->setText("El pedido A-7 se cancela y la mesa queda libre.");
    d->addAction("No", false);
    d->addAction("Liberar Mesa 4", true, Button::Variant::Filled);
    auto r = start(d->exec(w.nav));
    ASSERT_EQ(OverlayPanel::topmost(&w.window), d);
    EXPECT_TRUE(d->isVisible());
    QTest::mouseClick(d->action("Liberar Mesa 4"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return r->done; }));
    EXPECT_TRUE(r->value->toBool());
    EXPECT_EQ(OverlayPanel::topmost(&w.window), nullptr);
}

TEST(Dialog, ResolvesWithNothingWhenItsScreenGoes) {
    Window w;
    auto* page = new Page("Pedido");
    auto pushed = start(w.nav->push(page));
    QPointer<Dialog> d = new Dialog("Cambiar de mesa");
    d->addAction("Cerrar", QVariant());
    // Opened over the page rather than the navigator, so closing the page takes the dialog with
    // it.
    auto r = start(d->exec(page));
    page->finish();  // the screen closes under the dialog
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(test::waitUntil([&] { return r->done; }));
    EXPECT_FALSE(r->value->isValid());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
}

TEST(Dialog, DismissedByEscapeOrTheScrimUnlessNotDismissible) {
    Window w;
    auto* d = new Dialog("Pedido de Rappi");
    auto r = start(d->exec(w.nav));
    // The panel's parent is the scrim, which takes the Escape key here and the clicks below.
    QTest::keyClick(d->parentWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return r->done; }));
    EXPECT_FALSE(r->value->isValid());

    auto* sheet = new BottomSheet;
    sheet->setContent(new QWidget);
    auto rs = start(sheet->exec(w.nav));
    EXPECT_EQ(sheet->geometry().bottom(), w.window.rect().bottom());
    // The sheet sits at the bottom edge, so a point near the top left corner hits the scrim and
    // not the sheet.
    QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return rs->done; }));
    EXPECT_FALSE(rs->value->isValid());

    auto* firm = new Dialog("Sin salida");
    firm->setDismissible(false);
    auto rf = start(firm->exec(w.nav));
    // The scrim closes a panel as it is pressed: a dismissal would have ended with no value,
    // before the 7.
    QTest::mouseClick(firm->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(rf->done);
    firm->finish(7);
    ASSERT_TRUE(test::waitUntil([&] { return rf->done; }));
    EXPECT_EQ(rf->value->toInt(), 7);
}

// The helpers turn a panel's result into a plain type: confirm gives a bool, where dismissal
// counts as false, and chooseOption gives the chosen index.
TEST(Dialog, ConfirmAndChooseHelpers) {
    Window w;
    auto yes = start(confirm(w.nav, "¿Cancelar pedido?", "El pedido A-1 se cancela.", "No", "Cancelar pedido"));
    auto* d = qobject_cast<Dialog*>(OverlayPanel::topmost(&w.window));
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->action("Cancelar pedido"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return yes->done; }));
    EXPECT_TRUE(*yes->value);

    auto no = start(confirm(w.nav, "¿Cancelar pedido?", "x", "No", "Sí"));
    OverlayPanel::topmost(&w.window)->dismiss();
    ASSERT_TRUE(test::waitUntil([&] { return no->done; }));
    EXPECT_FALSE(*no->value);

    auto pick = start(chooseOption(w.nav, "¿Entre cuántos se reparte el pago?", {"2 pagos de L 50.00", "3 pagos de L 33.34"}));
    OverlayPanel::topmost(&w.window)->finish(1);
    ASSERT_TRUE(test::waitUntil([&] { return pick->done; }));
    // The first star opens the outcome's optional, the second the one chooseOption itself returns.
    EXPECT_EQ(**pick->value, 1);
}

TEST(MessageBar, ANewMessageReplacesTheOneShowing) {
    QWidget window;
    window.resize(800, 600);
    auto* bar = new MessageBar(&window);
    window.show();
    EXPECT_EQ(MessageBar::of(&window), bar);
    // Shown for 30 ms, so the 60 ms timer below proves that the first message's timeout does not
    // hide its replacement.
    bar->showMessage({"Pedido pasado a Mesa 3", 30});
    // Timers fire in the order they fall due: this one falls well after the first message's time.
    bool firstTimeIsUp = false;
    QTimer::singleShot(60, &window, [&] { firstTimeIsUp = true; });
    EXPECT_TRUE(bar->isShowing());
    EXPECT_EQ(bar->text(), "Pedido pasado a Mesa 3");
    // No duration means no timeout. The final true asks for the close button, which the next test
    // leaves out and expects hidden.
    bar->showMessage({"Listo para llevar: Mesa 2", std::nullopt, "Ver", {}, true});  // persistent
    EXPECT_EQ(bar->text(), "Listo para llevar: Mesa 2");
    ASSERT_TRUE(test::waitUntil([&] { return firstTimeIsUp; }));  // the first message's time is up, but it was replaced
    EXPECT_TRUE(bar->isShowing());
    EXPECT_TRUE(bar->closeButton()->isVisible());
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isShowing());

    bar->showMessage({"Sin conexión", 20});
    ASSERT_TRUE(test::waitUntil([&] { return !bar->isShowing(); }, 2000));
    EXPECT_EQ(bar->text(), "");
}

TEST(MessageBar, TheActionRunsAndHidesTheMessage) {
    QWidget window;
    window.resize(800, 600);
    auto* bar = new MessageBar(&window);
    window.show();
    int ran = 0;
    bar->showMessage({"3 sin imprimir", std::nullopt, "Reintentar", [&] { ++ran; }});
    EXPECT_TRUE(bar->actionButton()->isVisible());
    EXPECT_FALSE(bar->closeButton()->isVisible());
    // QRect's bottom is the last row inside it, hence the extra 1: a 16 pixel margin in a 600
    // pixel window gives 583.
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 16 - 1);
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(bar->isShowing());
}

// The guard is made for a child, but the mark is set on its ancestor, so it has to look up the
// parent chain.
TEST(StillShown, FollowsTheScreen) {
    auto* screen = new QWidget;
    auto* child = new QWidget(screen);
    StillShown shown(child);
    EXPECT_TRUE(shown);
    screen->setProperty("qvGone", true);
    EXPECT_FALSE(shown);
    // Cleared first, so that only the deletion can explain the last false.
    screen->setProperty("qvGone", false);
    delete screen;
    EXPECT_FALSE(shown);
}
