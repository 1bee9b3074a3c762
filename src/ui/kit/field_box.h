#pragma once

class QString;
class QVBoxLayout;
class QWidget;

namespace qv::ui {

// Paints the filled box of the kit's text fields over all of `box`: border in outlineVariant,
// primary and thicker with focus, error colour with an error.
void paintFieldBox(QWidget* box, bool focused, bool error);

class Text;

// Lays out a kit field as a column: its small label (hidden while empty) above what the field adds
// next. The label is put in `label`.
QVBoxLayout* fieldColumn(QWidget* field, const QString& labelText, Text*& label);

}  // namespace qv::ui
