#pragma once

#include "core/di/async_value.h"

#include <QStackedWidget>

#include <functional>

namespace qv::ui {

class Text;

// One place for a body that may be loading, failed, empty or ready: a centred spinner, a
// centred message (with an optional second line), or the content.
class StateView : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { Loading, Message, Content };

    explicit StateView(QWidget* parent = nullptr);

    // Takes ownership; replaces the content widget.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

    void showLoading();
    void showMessage(const QString& text, const QString& detail = {});
    void showError(const QString& text) { showMessage(text); }
    void showEmpty(const QString& text, const QString& detail = {}) { showMessage(text, detail); }
    void showContent();

    State state() const { return _state; }
    QString messageText() const;
    QString detailText() const;

    // Loading without data: spinner. Error without data: `errorPrefix` followed by the error's
    // text. Otherwise `onData` with the data (also while reloading or after an error).
    template <class T>
    void show(const AsyncValue<T>& value, const QString& errorPrefix, const std::function<void(const T&)>& onData) {
        if (const T* data = value.valueOrNull()) {
            onData(*data);
            return;
        }
        if (value.hasError()) {
            showError(errorPrefix + value.errorText());
        } else {
            showLoading();
        }
    }

private:
    State _state = State::Loading;
    QWidget* _loading;
    QWidget* _message;
    Text* _messageText;
    Text* _detailText;
    QWidget* _content = nullptr;
};

}  // namespace qv::ui
