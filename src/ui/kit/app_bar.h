#pragma once

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QTabBar;

namespace qv::ui {

class IconButton;
class Text;

// The bar at the top of a page: an optional back button, the title at the start, actions at the
// end and, optionally, tabs under them. Drawn in surface colours; a thin shadow line shows while
// the page's content scrolls under it.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    Text* titleLabel() const { return _title; }
    void setBackVisible(bool visible);
    IconButton* backButton() const { return _back; }

    IconButton* addIconAction(const QString& iconName, const QString& tooltip, std::function<void()> action);
    // Takes ownership; added after the actions already there.
    void addActionWidget(QWidget* widget);
    // Removes (and deletes) every action.
    void clearActions();
    QList<QWidget*> actionWidgets() const;

    QTabBar* setTabs(const QStringList& labels);
    QTabBar* tabBar() const { return _tabs; }

    void setElevated(bool elevated);
    bool isElevated() const { return _elevated; }

signals:
    void backClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconButton* _back;
    Text* _title;
    QHBoxLayout* _actions;
    QTabBar* _tabs = nullptr;
    bool _elevated = false;
};

}  // namespace qv::ui
