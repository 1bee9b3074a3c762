#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace qv::ui {

class Text;

// A filled text field for one paragraph that wraps: it grows a line at a time up to
// `maxLines` and then scrolls down, so a long note stays in sight while it is typed instead of
// running sideways out of the box. Enter does not break the line and pasted line breaks become
// blanks: what is kept is one line of text, as a single-line field would keep it.
class TextArea : public QWidget {
    Q_OBJECT
public:
    explicit TextArea(const QString& label = {}, int maxLines = 4, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    // Typing or pasting stops at `maxLength` characters.
    void setMaxLength(int maxLength);
    int maxLength() const { return _maxLength; }
    int maxLines() const { return _maxLines; }

    QPlainTextEdit* edit() const { return _edit; }
    // The lines the text takes at the field's width, and the lines shown without scrolling.
    int textLines() const;
    int shownLines() const;

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Box;
    class Edit;
    void onEdited();
    void fitHeight();

    Text* _label;
    Box* _box;
    QPlainTextEdit* _edit;
    int _maxLines;
    int _maxLength = 32767;
    int _shownLines = 1;
};

}  // namespace qv::ui
