#pragma once

#include <QWidget>

namespace qv::ui {
class Text;
}

namespace qv::hoststand {

// A large icon over a centred text, for a list with nothing in it.
class EmptyView : public QWidget {
    Q_OBJECT
public:
    EmptyView(const QString& iconName, const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    ui::Text* _text;
};

}  // namespace qv::hoststand
