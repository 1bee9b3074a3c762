#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace qv::ui {

class IconButton;
class IconView;
class Text;

// A filled text field: a label above, the box (optional leading icon and prefix, the line, an
// optional clear button), and under it the helper or error text and an optional counter.
// Enter emits submitted.
class TextField : public QWidget {
    Q_OBJECT
public:
    enum class InputKind { Text, Number, Decimal, Phone, Email, Password };

    static constexpr int boxHeight = 48;

    explicit TextField(const QString& label = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setLabel(const QString& label);
    void setHint(const QString& hint);
    void setHelper(const QString& helper);
    // An error replaces the helper and colours the box; none clears it.
    void setError(const std::optional<QString>& error);
    const std::optional<QString>& error() const { return _error; }
    // Caps the length; with `showCounter` a "n/max" counter sits under the box.
    void setMaxLength(int maxLength, bool showCounter = true);
    // A clear button while the text is not empty; it empties the field.
    void setClearButton(bool enabled, const QString& tooltip = QStringLiteral("Borrar"));
    // A widget on the box's line, right of it (an action such as "Aplicar"): it takes the box's
    // height and stays level with it whatever the label and the helper text under the box.
    // Takes ownership; replaces (and deletes) the one set before; none removes it.
    void setTrailing(QWidget* widget);
    QWidget* trailing() const { return _trailing; }
    void setPrefix(const QString& prefix);
    void setLeadingIcon(const QString& iconName);
    void setInputKind(InputKind kind);
    void setReadOnly(bool readOnly);

    QLineEdit* lineEdit() const { return _edit; }
    IconButton* clearButton() const { return _clear; }
    Text* helperLabel() const { return _helper; }
    Text* counterLabel() const { return _counter; }

signals:
    void textChanged(const QString& text);
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Box;
    void refresh();
    void applyTextFont();

    Text* _label;
    Box* _box;
    QHBoxLayout* _boxRow;
    QPointer<QWidget> _trailing;
    IconView* _leading;
    Text* _prefix;
    QLineEdit* _edit;
    IconButton* _clear;
    Text* _helper;
    Text* _counter;
    QString _helperText;
    std::optional<QString> _error;
    bool _clearEnabled = false;
    bool _showCounter = false;
};

}  // namespace qv::ui
