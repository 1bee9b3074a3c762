#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>

class QScrollArea;
class QTabBar;
class QVBoxLayout;

namespace qv::ui {

class AppBar;
class FloatingButton;
class IconButton;

// A full screen: app bar on top, a body under it and an optional extended floating button at
// the bottom right. Pushed on a Navigator; finish() closes it with a result.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const QString& title = {}, QWidget* parent = nullptr);

    AppBar* appBar() const { return _appBar; }
    void setTitle(const QString& title);
    QString title() const;

    // Takes ownership; replaces the body.
    void setBody(QWidget* body);
    // The body in a vertical scroll area; the app bar shows its shadow line while scrolled.
    void setScrollBody(QWidget* content);
    QWidget* body() const { return _body; }
    QScrollArea* scrollArea() const { return _scroll; }

    IconButton* addIconAction(const QString& iconName, const QString& tooltip, std::function<void()> action);
    void addActionWidget(QWidget* widget);
    QTabBar* setTabs(const QStringList& labels);
    QTabBar* tabBar() const;

    FloatingButton* setFloatingButton(const QString& iconName, const QString& label, std::function<void()> action);
    void removeFloatingButton();
    FloatingButton* floatingButton() const { return _fab; }
    // Space to leave at the bottom of a list so its last row is not under the floating button.
    static constexpr int floatingButtonClearance = 88;

    // Closes this page on its navigator with `result`; the awaited push() returns it.
    void finish(const QVariant& result = {});

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeFloatingButton();

    QVBoxLayout* _layout;
    AppBar* _appBar;
    QWidget* _body = nullptr;
    QScrollArea* _scroll = nullptr;
    FloatingButton* _fab = nullptr;
};

}  // namespace qv::ui
