#pragma once

#include <QWidget>

namespace qv::ui {
class Text;
}

namespace qv::customer {

// Where a list is empty or a page has nothing to show: an icon in a circle, a title, an optional
// text and an optional action.
class FriendlyEmpty : public QWidget {
    Q_OBJECT
public:
    FriendlyEmpty(const QString& iconName, const QString& title, const QString& text = {},
                  QWidget* action = nullptr, QWidget* parent = nullptr);
    ui::Text* titleLabel() const { return _title; }
    ui::Text* textLabel() const { return _text; }

private:
    ui::Text* _title;
    ui::Text* _text = nullptr;
};

}  // namespace qv::customer
