#pragma once

#include "ui/kit/button.h"
#include "ui/kit/overlay_panel.h"

class QHBoxLayout;
class QVBoxLayout;

namespace qv::ui {

class Text;

// A Material dialog (corner radius 24, surfaceContainerLow): title, content, actions at the end.
// `co_await dialog->exec(this)` gives the result of the action chosen, nothing when dismissed.
class Dialog : public OverlayPanel {
    Q_OBJECT
public:
    explicit Dialog(const QString& title = {}, QWidget* parent = nullptr);

    // Takes ownership; replaces the content.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    // A plain-text paragraph as content.
    Text* setText(const QString& text);
    // An action button that closes the dialog with `result`.
    Button* addAction(const QString& label, const QVariant& result, Button::Variant variant = Button::Variant::Text);
    QList<Button*> actions() const { return _actions; }
    Button* action(const QString& label) const;
    void setPanelWidth(int width) { _width = width; relayout(); }
    Text* titleLabel() const { return _title; }

protected:
    void placeIn(const QRect& area) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _column;
    Text* _title;
    QWidget* _content = nullptr;
    QHBoxLayout* _actionRow;
    QList<Button*> _actions;
    int _width = 420;
};

// Asks a yes/no question: true only when the confirming action is chosen.
QCoro::Task<bool> confirm(QWidget* screen, const QString& title, const QString& text, const QString& cancelLabel,
                          const QString& confirmLabel);

// A simple dialog with one row per option: the index chosen, or none when dismissed.
QCoro::Task<std::optional<int>> chooseOption(QWidget* screen, const QString& title, const QStringList& options);

}  // namespace qv::ui
