#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

namespace qv {
class Container;
}
namespace qv::ui {
class Button;
class Text;
}

class QVBoxLayout;

namespace qv::customer {

// One button per social sign-in that both the server and this build offer; nothing at all
// (no space taken) when there is none.
class SocialSignInButtons : public QWidget {
    Q_OBJECT
public:
    explicit SocialSignInButtons(Container& container, QWidget* parent = nullptr);

    QList<ui::Button*> buttons() const { return _buttons; }
    QString errorText() const;

    QCoro::Task<void> signIn(QString provider);

private:
    void _show(const QList<QString>& providers);
    void _refresh();

    Container& _container;
    QList<QString> _providers;
    QList<ui::Button*> _buttons;
    QVBoxLayout* _column;
    ui::Text* _error;
    std::optional<QString> _running;
};

}  // namespace qv::customer
