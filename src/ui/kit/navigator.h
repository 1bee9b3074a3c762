#pragma once

#include "core/di/completer.h"

#include <QCoroTask>
#include <QStackedWidget>
#include <QVariant>

#include <map>

namespace qv::ui {

class Page;

// A stack of pages over a root widget. push() shows a page on top and can be awaited until the
// page closes; it then gives the page's result (an invalid QVariant for "back" or when the
// page or the navigator goes away).
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Replaces everything with `root` (the start or home screen); pages above it close.
    void setRoot(QWidget* root);
    QWidget* root() const { return _root; }

    QCoro::Task<QVariant> push(Page* page);
    // Closes the top page.
    void pop(const QVariant& result = {});
    // Closes `page` and every page above it; the page's push gives `result`.
    void pop(Page* page, const QVariant& result);
    void popToRoot();

    int depth() const { return count(); }
    QWidget* top() const { return currentWidget(); }

    // The navigator that shows `widget` (nearest ancestor).
    static Navigator* of(const QWidget* widget);

signals:
    void topChanged();

private:
    void closePage(Page* page, const QVariant& result);

    QWidget* _root = nullptr;
    std::map<Page*, Completer<QVariant>> _pending;
};

}  // namespace qv::ui
