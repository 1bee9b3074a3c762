#pragma once

#include <QValidator>

namespace qv::customer {

// Every character typed in upper case, as branch and coupon codes are written.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

}  // namespace qv::customer
