#pragma once

// The document model writes its reading failures as DEBUG lines without a
// qualifier; the texts are part of the stored-document contract and tools
// look for them as they stand.

#include <qzSystem/qzLogObject.h>

#include <QByteArray>

#include <string>

namespace kv::asset {

inline void LogAssetDebug(const char* text) {
  qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr()) << text;
}

/// "GET_VAR_MAP_VALUE missing key " followed by the key.
inline void LogMissingKey(const char* key) {
  qz::qzLogObject(qz::DEBUG, nullptr, qz::qzLog::editPtr())
      << "GET_VAR_MAP_VALUE missing key " << key;
}

/// Byte arrays (ids, type names) as log text, all their bytes.
inline std::string LogText(const QByteArray& bytes) { return bytes.toStdString(); }

/// One line of the given level, without a qualifier, made of the pieces.
template <class... tPieces> void LogAssetLine(qz::qzLogType type, const tPieces&... pieces) {
  qz::qzLogObject line(type, nullptr, qz::qzLog::editPtr());
  (line << ... << pieces);
}

} // namespace kv::asset
