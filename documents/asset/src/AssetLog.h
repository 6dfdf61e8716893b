#pragma once

// The document model writes its reading failures as DEBUG lines without a
// qualifier; the texts are part of the stored-document contract and tools
// look for them as they stand.

#include <qzSystem/qzLogObject.h>

namespace kv::asset {

inline void LogAssetDebug(const char* text) {
  qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr()) << text;
}

/// "GET_VAR_MAP_VALUE missing key " followed by the key.
inline void LogMissingKey(const char* key) {
  qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr())
      << "GET_VAR_MAP_VALUE missing key " << key;
}

} // namespace kv::asset
