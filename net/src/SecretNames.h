#pragma once

#include <string>

namespace qz::http::impl {

/// A query parameter whose value is masked in every displayed or logged form:
/// its (encoded) name holds "secret", "pwd" or "password", in any letter case.
bool IsSecretParameterName(const std::string& encodedName);

} // namespace qz::http::impl
