#pragma once

#include <QString>

namespace kv::client::idcardjson {

/// `text` as a JSON string literal, quotes included; quotation marks,
/// backslashes and control characters escaped.
QString quoted(const QString& text);

} // namespace kv::client::idcardjson
