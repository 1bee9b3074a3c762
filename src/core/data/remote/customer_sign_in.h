#pragma once

#include "core/customer/customer_profile.h"
#include "core/util/json.h"

#include <QString>

namespace qv {

// What a successful sign-in gives: the customer and their bearer token.
struct CustomerSignIn {
    CustomerProfile profile;
    QString token;

    // Reads "token" and "customer" (both required).
    static CustomerSignIn fromJson(const Json& j);
};

// A registration: the sign-in plus the password the server generated.
struct CustomerRegistration {
    QString password;
    CustomerProfile profile;
    QString token;
};

// A sign-in through Google or Facebook: whether the account was just created.
struct CustomerSocialSignIn {
    bool created = false;
    CustomerProfile profile;
    QString token;
};

// The table a code names, and the branch it belongs to.
struct CustomerTable {
    bool available = false;
    QString branchCode;
    QString table;
};

}  // namespace qv
