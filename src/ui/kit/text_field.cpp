/*
 * Assembles a single-line input with its label, box, helper line and counter, and keeps the
 * dependent parts in step. Setters that affect them store their value and call refresh(), which
 * works out the helper line, the counter, the clear button and the box from the current state.
 * Typing takes the same path: the line's textChanged runs refresh() first and is then passed on.
 */
#include "ui/kit/text_field.h"

#include "ui/kit/field_box.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/text.h"
#include "ui/theme/theme_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::ui {

// The filled box, drawn from the theme: border in outlineVariant, primary and thicker when
// the line has focus, error when the field has an error.
class TextField::Box : public QWidget {
public:
    explicit Box(TextField* field) : QWidget(field), _field(field) {}

protected:
    // Focus and error are read while painting, so whatever changes them has to call update() on
    // the box.
    void paintEvent(QPaintEvent*) override { paintFieldBox(this, _field->_edit->hasFocus(), _field->_error.has_value()); }

private:
    TextField* _field;
};

TextField::TextField(const QString& label, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = fieldColumn(this, label, _label);

    _box = new Box(this);
    _box->setFixedHeight(boxHeight);
    auto* row = new QHBoxLayout(_box);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(6);
    // The icon, the prefix and the clear button start hidden. A hidden widget takes no room in the
    // row, so the line then begins right at the box's margin.
    _leading = new IconView({}, 20, _box);
    _leading->setColorRole(ColorRole::OnSurfaceVariant);
    _leading->hide();
    _prefix = new Text({}, TextRole::BodyLarge, _box);
    _prefix->setColorRole(ColorRole::OnSurfaceVariant);
    _prefix->hide();
    _edit = new QLineEdit(_box);
    _edit->setFrame(false);
    _edit->installEventFilter(this);
    _clear = new IconButton(QStringLiteral("close"), QStringLiteral("Borrar"), _box);
    _clear->setIconPixelSize(20);
    _clear->hide();
    row->addWidget(_leading);
    row->addWidget(_prefix);
    row->addWidget(_edit, 1);
    row->addWidget(_clear);
    _boxRow = new QHBoxLayout;
    _boxRow->setContentsMargins(0, 0, 0, 0);
    _boxRow->setSpacing(8);
    _boxRow->addWidget(_box, 1);
    column->addLayout(_boxRow);

    auto* under = new QHBoxLayout;
    // The same 12 pixels as the box's left margin, so the helper text starts level with the
    // content of the box.
    under->setContentsMargins(12, 0, 12, 0);
    _helper = new Text({}, TextRole::BodySmall, this);
    _helper->setColorRole(ColorRole::OnSurfaceVariant);
    _helper->setWordWrap(true);
    _counter = new Text({}, TextRole::BodySmall, this);
    _counter->setColorRole(ColorRole::OnSurfaceVariant);
    under->addWidget(_helper, 1);
    under->addWidget(_counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(under);
    column->addStretch();

    // Refreshing comes first so that a listener finds the counter and the clear button already
    // matching the new text.
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        refresh();
        emit textChanged(text);
    });
    connect(_edit, &QLineEdit::returnPressed, this, [this] { emit submitted(_edit->text()); });
    // clear() emits textChanged, which updates the counter and hides this button; the focus then
    // goes to the line so typing can continue.
    connect(_clear, &QToolButton::clicked, this, [this] {
        _edit->clear();
        _edit->setFocus();
    });
    setFocusProxy(_edit);
    applyTextFont();
    ThemeController::onChange(this, [this] {
        applyTextFont();
        _box->update();
    });
    // refresh() touches the helper, counter, clear button and box, so it can run only once they
    // exist. This first call also hides those that have nothing to show.
    refresh();
}

void TextField::applyTextFont() {
    _edit->setFont(ThemeController::current().text.bodyLarge.font(font()));
}

QString TextField::text() const { return _edit->text(); }
// QLineEdit cuts the text at its maximum length, and setting the text it already has emits no
// textChanged.
void TextField::setText(const QString& text) { _edit->setText(text); }

void TextField::setLabel(const QString& label) {
    _label->setText(label);
    _label->setVisible(!label.isEmpty());
}

void TextField::setHint(const QString& hint) { _edit->setPlaceholderText(hint); }

void TextField::setHelper(const QString& helper) {
    // Kept apart from the error, so the helper text comes back when the error is cleared.
    _helperText = helper;
    refresh();
}

void TextField::setError(const std::optional<QString>& error) {
    _error = error;
    refresh();
}

void TextField::setMaxLength(int maxLength, bool showCounter) {
    // QLineEdit shortens text that is already over the new limit.
    _edit->setMaxLength(maxLength);
    _showCounter = showCounter;
    refresh();
}

void TextField::setClearButton(bool enabled, const QString& tooltip) {
    _clearEnabled = enabled;
    _clear->setToolTip(tooltip);
    // The button shows just an icon, so a screen reader needs the tooltip as its name.
    _clear->setAccessibleName(tooltip);
    refresh();
}

void TextField::setTrailing(QWidget* widget) {
    // Without this check, setting the same widget again would delete it and then put the dead
    // pointer in the row.
    if (_trailing == widget) return;
    // The QPointer is null when the widget was already destroyed elsewhere, and deleting null does
    // nothing.
    delete _trailing.data();
    _trailing = widget;
    if (!widget) return;
    widget->setFixedHeight(boxHeight);
    _boxRow->addWidget(widget);
}

void TextField::setPrefix(const QString& prefix) {
    _prefix->setText(prefix);
    _prefix->setVisible(!prefix.isEmpty());
}

void TextField::setLeadingIcon(const QString& iconName) {
    _leading->setIcon(iconName);
    _leading->setVisible(!iconName.isEmpty());
}

void TextField::setInputKind(InputKind kind) {
    // The echo mode goes first because QLineEdit adjusts the input hints itself when it changes;
    // the hints set at the end then stand.
    _edit->setEchoMode(kind == InputKind::Password ? QLineEdit::Password : QLineEdit::Normal);
    Qt::InputMethodHints hints = Qt::ImhNone;
    // These hints steer on-screen keyboards and do not validate: a physical keyboard can still put
    // letters in a Number field.
    switch (kind) {
        case InputKind::Number: hints = Qt::ImhDigitsOnly; break;
        case InputKind::Decimal: hints = Qt::ImhFormattedNumbersOnly; break;
        case InputKind::Phone: hints = Qt::ImhDialableCharactersOnly; break;
        case InputKind::Email: hints = Qt::ImhEmailCharactersOnly; break;
        case InputKind::Password: hints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText; break;
        case InputKind::Text: break;
    }
    _edit->setInputMethodHints(hints);
}

void TextField::setReadOnly(bool readOnly) { _edit->setReadOnly(readOnly); }

void TextField::refresh() {
    // The error takes the place of the helper even when its text is empty: the line is then
    // hidden, while the box still shows the error state.
    const QString shown = _error.value_or(_helperText);
    _helper->setText(shown);
    _helper->setColorRole(_error ? ColorRole::Error : ColorRole::OnSurfaceVariant);
    _helper->setVisible(!shown.isEmpty());
    // 32767 is QLineEdit's default limit, so no counter shows until a real one is set. With 12
    // characters and a limit of 40 it reads "12/40".
    const bool counter = _showCounter && _edit->maxLength() < 32767;
    _counter->setVisible(counter);
    if (counter) _counter->setText(QStringLiteral("%1/%2").arg(_edit->text().size()).arg(_edit->maxLength()));
    _clear->setVisible(_clearEnabled && !_edit->text().isEmpty() && !_edit->isReadOnly());
    _box->update();
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    // The box gets no focus event of its own when the line gains or loses focus.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) _box->update();
    return QWidget::eventFilter(watched, event);
}

}  // namespace qv::ui
