/*
 * Gives each stored key one constant, so that the code that writes a value and the code that reads
 * it use the same string.
 */
#pragma once

// Names of the terminal's settings (rows of "sync_state") and of the secure-store entries.

namespace qv::keys {

// These strings are what lies in the table on disk. After changing one, values saved under the old
// string are no longer found. Each must also be unique among the settings, since equal strings
// would share one row.
inline constexpr const char* serverUrl = "server_url";
inline constexpr const char* branchCode = "branch_code";
inline constexpr const char* terminalCode = "terminal_code";
inline constexpr const char* session = "session";
inline constexpr const char* realtime = "realtime";
inline constexpr const char* nextOrderNumber = "next_order_number";
inline constexpr const char* cursor = "cursor";
inline constexpr const char* lastSyncAt = "last_sync_at";
inline constexpr const char* branch = "branch";
inline constexpr const char* brand = "brand";
inline constexpr const char* invoiceRange = "invoice_range";
inline constexpr const char* printLogo58 = "print_logo_58";
inline constexpr const char* printLogo80 = "print_logo_80";
inline constexpr const char* printLogoVersion = "print_logo_version";
inline constexpr const char* hubAddress = "hub_address";
inline constexpr const char* hubLastSeq = "hub_last_seq";
inline constexpr const char* soldOutProductIds = "sold_out_product_ids";
inline constexpr const char* reservations = "reservations";
inline constexpr const char* waitlist = "waitlist";
inline constexpr const char* promotions = "promotions";
inline constexpr const char* benefits = "benefits";
inline constexpr const char* demoData = "demo_data";
// The prefix is part of the stored string, so "customer_branch" and "branch" are separate rows.
inline constexpr const char* customerProfile = "customer_profile";
inline constexpr const char* customerBranch = "customer_branch";
inline constexpr const char* customerTableToken = "customer_table_token";
inline constexpr const char* customerTableName = "customer_table_name";
inline constexpr const char* customerLastOrder = "customer_last_order";

// Secure-store entries: secrets never become settings rows.
inline constexpr const char* secureToken = "token";
// The word secure is only in the constant's name, not in the string: "hub_key" looks just like the
// settings key "hub_address". Only the constant tells which store an entry belongs to.
inline constexpr const char* secureHubKey = "hub_key";
inline constexpr const char* secureCustomerToken = "customer_token";
inline constexpr const char* secureCustomerPassword = "customer_password";

}  // namespace qv::keys
