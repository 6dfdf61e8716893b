#pragma once

// Resources and byte values travel in documents as standard, padded Base64
// text; one pair of helpers for the whole document model.

#include <QByteArray>
#include <QString>

namespace kv::asset {

QString EncodeBase64(const QByteArray& bytes);
/// Strictly formed text decodes at OpenSSL's speed; anything else (line
/// breaks, missing padding, stray characters) as Qt's tolerant decoder reads
/// it, which is how such text was always read.
QByteArray DecodeBase64(const QString& text);

} // namespace kv::asset
