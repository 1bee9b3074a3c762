#pragma once

#include "ui/kit/dialog.h"

#include <QCoroTask>

#include <optional>

namespace qv {

namespace ui {
class TextField;
}

// Asks for a delivery partner's own order number (optional).
class ReferenceDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit ReferenceDialog(const QString& partnerName, QWidget* parent = nullptr);

    ui::TextField* field() const { return _field; }
    // Closes with the trimmed text (possibly empty).
    void accept();

    // The trimmed text, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> ask(QWidget* screen, const QString& partnerName);

private:
    ui::TextField* _field;
};

}  // namespace qv
