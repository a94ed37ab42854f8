#pragma once

class SqlConnection;

namespace DatabaseSchema {

constexpr int kVersion = 18;

// Creates the schema at the current version with its seeds, or brings an older file up to
// it step by step, all inside one "BEGIN EXCLUSIVE" transaction. A file from a newer build
// (version above ours) is left untouched. Any failure rolls everything back and is thrown.
void initialiser(SqlConnection &connection);

} // namespace DatabaseSchema
