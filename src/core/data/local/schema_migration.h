#pragma once

namespace qv::db {

class SqlConnection;

inline constexpr int kSchemaVersion = 11;

// Creates every table of a new file, in creation order.
void createAllTables(SqlConnection& c);
// Brings a file of an older schema version (1..10) to the current one. The caller runs it inside
// the opening transaction together with the write of the new version.
void upgradeSchema(SqlConnection& c, int fromVersion);

// Adds the indexes that a file at the current version lacks (one written by an earlier build);
// tables and their columns are left as they are. Gives whether any was added.
bool addMissingIndexes(SqlConnection& c);

}  // namespace qv::db
