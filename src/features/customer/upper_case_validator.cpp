/*
 * Rewrites the whole input in upper case and accepts whatever results.
 */
#include "features/customer/upper_case_validator.h"

namespace qv::customer {

QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
    input = input.toUpper();
    return Acceptable;
}

}  // namespace qv::customer
