#pragma once

#include <QVBoxLayout>
#include <QWidget>

namespace qv::customer {

// Places `column` in the middle of `content`, top-aligned and at most `maxWidth` wide, so a form or a
// summary reads as one column on a wide window and fills a phone.
void centerInPage(QWidget* content, QWidget* column, int maxWidth, int topMargin);

// A new column centered in `content` as above; gives its layout (no margins, `spacing` apart).
QVBoxLayout* centeredColumn(QWidget* content, int maxWidth, int topMargin, int spacing = 14);

}  // namespace qv::customer
