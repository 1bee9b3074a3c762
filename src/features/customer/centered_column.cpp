/*
 * Centres page content in a column of limited width; centeredColumn() creates that column and
 * leaves the placing to centerInPage().
 */
#include "features/customer/centered_column.h"

#include <QHBoxLayout>

namespace qv::customer {

void centerInPage(QWidget* content, QWidget* column, int maxWidth, int topMargin) {
    // `content` must not have a layout yet.
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, topMargin, 16, 24);
    column->setMaximumWidth(maxWidth);
    // The stretches have factor 0, so they get width only once the column has reached `maxWidth`.
    outer->addStretch();
    outer->addWidget(column, 1, Qt::AlignTop);
    outer->addStretch();
}

QVBoxLayout* centeredColumn(QWidget* content, int maxWidth, int topMargin, int spacing) {
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    centerInPage(content, host, maxWidth, topMargin);
    return column;
}

}  // namespace qv::customer
