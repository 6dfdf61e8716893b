#pragma once

// The version rule of the build status maintenance, private to the library
// (its fuzz target and tests include it).

#include <string>

namespace kv::proxy::impl {

/// The build version a build database's comment states: the comment parsed
/// as one JSON object, its member "buildversion" (a text as it stands, any
/// other value through its text form, "" when the member is missing). An
/// empty comment, or one that is not a JSON object, leaves
/// `propertiesVersion` in force.
std::string BuildVersionFromDbComment(const std::string& comment, const std::string& propertiesVersion);

} // namespace kv::proxy::impl
