#pragma once

#include <JsonQtKit/JsonQtKitExport.h>

#include <qzSystem/qzVariant.h>

#include <QVariant>
#include <QVariantMap>

namespace kv::client {

/// Replaces `target` by `value` converted: bool → BOOL; the integer types
/// (unsigned 64-bit keeping its bits) → INTEGER; double and float → REAL;
/// string → STRING (UTF-8); string list → STRINGLIST; byte array → STRING of
/// its Base64; list → LIST and map → MAP, element by element; invalid →
/// UNKNOWN; any other type Qt can turn into a string → that STRING, the rest
/// UNKNOWN.
JSONQTKIT_EXPORT void qVariantToQzVariant(const QVariant& value, qz::qzVariant& target);

/// Writes every entry of `map`, keys in UTF-8, into `target` (created or
/// replaced); its other entries stay.
JSONQTKIT_EXPORT void qVariantMapToQzVariantMap(const QVariantMap& map,
                                                qz::qzVariant::qzVariantMapImpl& target);

} // namespace kv::client
