/*
 * Wraps a plain text editor in a drawn box that grows with its text. A change in the editor's text
 * reaches onEdited(), which flattens and cuts it, refits the height and then emits textChanged.
 * The height follows from the wrapped line count, so it is also refitted when the editor is
 * resized or the theme changes its font.
 */
#include "ui/kit/text_area.h"

#include "ui/kit/field_box.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {
constexpr int boxPadding = 4;

// Line breaks and tabs of typed or pasted text become blanks: the text is one paragraph.
QString oneParagraph(QString text) {
    // One character is swapped for one blank, so length and cursor positions hold: "a\r\nb" stays
    // four characters long, with two blanks in the middle.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    return text;
}
}  // namespace

class TextArea::Box : public QWidget {
public:
    explicit Box(TextArea* area) : QWidget(area), _area(area) {}

protected:
    // The last argument is the error state, which this field does not have.
    void paintEvent(QPaintEvent*) override { paintFieldBox(this, _area->_edit->hasFocus(), false); }

private:
    TextArea* _area;
};

class TextArea::Edit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter belongs to the dialog or form around the field, as in a single-line field.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // An ignored key event travels on to the parent widget; an accepted one would end
            // here.
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText()) return;
        // Flattened before it goes in, so a paste never creates a second block in the editor.
        // Content without text is dropped.
        insertPlainText(oneParagraph(source->text()));
    }
};

TextArea::TextArea(const QString& label, int maxLines, QWidget* parent)
    : QWidget(parent), _maxLines(std::max(1, maxLines)) {
    QVBoxLayout* column = fieldColumn(this, label, _label);

    _box = new Box(this);
    auto* row = new QVBoxLayout(_box);
    row->setContentsMargins(8, boxPadding, 4, boxPadding);
    _edit = new Edit(_box);
    _edit->setFrameShape(QFrame::NoFrame);
    // The box is drawn by the field; the application's rule for bare editors must not frame it again.
    _edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; }"));
    _edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _edit->setTabChangesFocus(true);
    _edit->installEventFilter(this);
    row->addWidget(_edit);
    column->addWidget(_box);
    column->addStretch();

    connect(_edit, &QPlainTextEdit::textChanged, this, [this] { onEdited(); });
    setFocusProxy(_edit);
    // The font must be set before the height is fitted, because the line spacing is read from it.
    const auto applyFont = [this] {
        _edit->setFont(ThemeController::current().text.bodyLarge.font(font()));
        fitHeight();
        _box->update();
    };
    applyFont();
    ThemeController::onChange(this, applyFont);
}

QString TextArea::text() const { return _edit->toPlainText(); }

// The editor's own signal leads to onEdited(), so text set from code also refits the height and
// emits textChanged.
void TextArea::setText(const QString& text) { _edit->setPlainText(oneParagraph(text).left(_maxLength)); }

void TextArea::setHint(const QString& hint) { _edit->setPlaceholderText(hint); }

void TextArea::setMaxLength(int maxLength) {
    // A negative limit counts as 0, which empties the field. Text already too long is cut at once,
    // and textChanged goes out even when nothing was cut.
    _maxLength = std::max(0, maxLength);
    onEdited();
}

void TextArea::onEdited() {
    const QString current = _edit->toPlainText();
    const QString kept = oneParagraph(current).left(_maxLength);
    // Writing the text back would enter this method again through the editor's signal, hence the
    // blocker around the rewrite.
    if (kept != current) {
        // Cut here rather than refusing the key: a paste keeps what fits.
        const QSignalBlocker block(_edit);
        // setPlainText() puts the cursor at the start, so its place is kept and restored. With a
        // limit of 5, a sixth character typed at the end leaves the cursor at min(6, 5) = 5; typed
        // in the middle, it stays and the last character falls off.
        const int cursor = std::min<int>(_edit->textCursor().position(), kept.size());
        _edit->setPlainText(kept);
        QTextCursor c = _edit->textCursor();
        c.setPosition(cursor);
        _edit->setTextCursor(c);
    }
    fitHeight();
    emit textChanged(kept);
}

// Lays the text out separately with the editor's font, wrap mode and inner width to count its
// lines. The result is not capped by _maxLines. Before the editor has a usable width it is 1, as
// it is for empty text.
int TextArea::textLines() const {
    const int width = _edit->viewport()->width() - 2 * static_cast<int>(_edit->document()->documentMargin());
    if (width <= 0) return 1;
    QTextLayout layout(_edit->toPlainText(), _edit->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

int TextArea::shownLines() const { return _shownLines; }

void TextArea::fitHeight() {
    _shownLines = std::clamp(textLines(), 1, _maxLines);
    const int lineHeight = QFontMetrics(_edit->font()).lineSpacing();
    // With a line spacing of 20 and a document margin of 4, three lines need 60 + 8 + 2 = 70, and
    // the box 78. One line would give 38, which is raised to the 48 of a single-line field so that
    // both kinds line up.
    const int editHeight = _shownLines * lineHeight + 2 * static_cast<int>(_edit->document()->documentMargin()) + 2;
    _box->setFixedHeight(std::max(TextField::boxHeight, editHeight + 2 * boxPadding));
}

bool TextArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _edit) {
        // The box draws its border from the editor's focus but gets no focus event itself, so it
        // has to be told to repaint.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) _box->update();
        // The width decides the wrapping, and so the height.
        if (event->type() == QEvent::Resize) fitHeight();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qv::ui
