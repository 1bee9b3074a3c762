#pragma once

#include "ui/kit/dialog.h"

#include <optional>

namespace qv::ui {
class TextField;
}

namespace qv {

// Asks for a coupon or gift-card code: the trimmed code, or nothing when cancelled.
class CodeDialog : public ui::Dialog {
    Q_OBJECT
public:
    CodeDialog(const QString& iconName, const QString& label, const QString& title, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* screen, const QString& iconName, const QString& label,
                                                   const QString& title);
    ui::TextField* field() const { return _field; }

private:
    void submit();

    ui::TextField* _field;
};

}  // namespace qv
