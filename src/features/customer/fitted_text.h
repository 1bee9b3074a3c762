#pragma once

#include "ui/kit/text.h"

namespace qv::customer {

// Text on one line that shrinks its type to fit the width it is given, never growing past
// its own size.
class FittedText : public ui::Text {
    Q_OBJECT
public:
    explicit FittedText(const QString& text, TextRole role, QWidget* parent = nullptr);

    // The font the text is drawn in at the current width.
    QFont fittedFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv::customer
