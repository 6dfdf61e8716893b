#pragma once

// Qt values into system variants, for the document written in system
// variants and for the working copies that the version chain edits.

#include <qzSystem/qzVariant.h>

#include <QVariant>
#include <QVariantMap>

namespace kv::asset {

/// Replaces `target`: bool, the integer types, double and float, strings,
/// string lists, maps and lists (element by element) keep their kind; a byte
/// array becomes its Base64 text; another value Qt can write as text becomes
/// that text; the rest (and an invalid value) UNKNOWN.
void QVariantToSystemVariant(const QVariant& value, qz::qzVariant& target);
/// Every entry into `target` under its key in UTF-8; other entries stay.
void QVariantMapToSystemMap(const QVariantMap& map, qz::qzVariant::qzVariantMapImpl& target);

} // namespace kv::asset
