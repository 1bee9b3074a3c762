/*
 * Keeps a stack of pages over a root and gives each pushed page an awaitable result. push() files
 * a completer under the page in _pending; closing the page, its destruction or the navigator's end
 * takes that entry out and completes it. An entry is erased before it is completed, so each push
 * is answered once.
 */
#include "ui/kit/navigator.h"

#include "ui/kit/app_bar.h"
#include "ui/kit/page.h"

namespace qv::ui {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

Navigator::~Navigator() {
    // Pages die with the navigator, after its members: their destroyed handlers must not run.
    for (auto* page : findChildren<Page*>(QString(), Qt::FindDirectChildrenOnly)) disconnect(page, nullptr, this, nullptr);
    // Whoever awaits them gets "nothing".
    auto pending = std::exchange(_pending, {});
    // The map was emptied first, so nothing set off by a completion can disturb this loop.
    for (auto& [page, done] : pending) done.complete(QVariant());
}

void Navigator::setRoot(QWidget* root) {
    // Needs the old _root still in place, to tell which widget is not to be closed.
    popToRoot();
    if (_root && _root != root) {
        _root->setProperty("qvGone", true);  // flows of the old root stop after their await
        removeWidget(_root);
        _root->deleteLater();
    }
    _root = root;
    if (root) {
        insertWidget(0, root);
        setCurrentWidget(root);
    }
    emit topChanged();
}

QCoro::Task<QVariant> Navigator::push(Page* page) {
    Completer<QVariant> done;
    _pending.emplace(page, done);
    page->setProperty("qvGone", false);
    addWidget(page);
    // Counted after adding: a page over a root makes 2 and gets a back button, the first page of
    // an empty stack does not.
    page->appBar()->setBackVisible(count() > 1);
    setCurrentWidget(page);
    // Covers a page deleted from elsewhere. The pointer serves just as a map key, as the page is
    // already being destroyed.
    connect(page, &QObject::destroyed, this, [this, page] {
        auto it = _pending.find(page);
        if (it == _pending.end()) return;
        auto pendingDone = it->second;
        _pending.erase(it);
        pendingDone.complete(QVariant());
    });
    emit topChanged();
    return done.wait();
}

void Navigator::pop(const QVariant& result) {
    if (auto* page = qobject_cast<Page*>(currentWidget()); page && page != _root) pop(page, result);
}

void Navigator::pop(Page* page, const QVariant& result) {
    const int index = indexOf(page);
    if (index < 0 || page == _root) return;
    // Pages above it close first, with nothing.
    for (int i = count() - 1; i > index; --i) {
        if (auto* above = qobject_cast<Page*>(widget(i))) closePage(above, QVariant());
    }
    closePage(page, result);
    emit topChanged();
}

void Navigator::popToRoot() {
    for (int i = count() - 1; i >= 0; --i) {
        auto* page = qobject_cast<Page*>(widget(i));
        if (page && page != _root) closePage(page, QVariant());
    }
}

void Navigator::closePage(Page* page, const QVariant& result) {
    page->setProperty("qvGone", true);
    removeWidget(page);
    page->hide();
    // Deferred, so the page still exists while its result is delivered below and when one of its
    // own signals led here.
    page->deleteLater();
    auto it = _pending.find(page);
    if (it == _pending.end()) return;
    auto done = it->second;
    _pending.erase(it);
    done.complete(result);
}

Navigator* Navigator::of(const QWidget* widget) {
    // The search starts at the parent, so a navigator passed in yields the one around it, not
    // itself.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w)) return nav;
    }
    return nullptr;
}

}  // namespace qv::ui
