#pragma once

#include <QWidget>

class QAction;

namespace qv::ui {
class TextField;
}

namespace qv::customer {

// A password input: its text hidden behind dots until the eye at its end is pressed.
class PasswordField : public QWidget {
    Q_OBJECT
public:
    explicit PasswordField(const QString& label, const QString& note = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    bool isRevealed() const { return _revealed; }
    void toggle();
    ui::TextField* field() const { return _field; }
    QAction* eye() const { return _eye; }

signals:
    void submitted();

private:
    void refresh();

    ui::TextField* _field;
    QAction* _eye;
    bool _revealed = false;
};

}  // namespace qv::customer
