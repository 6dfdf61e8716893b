#pragma once

#include <QByteArray>
#include <QString>

namespace kv::asset {

/// The bytes as UTF-8 text, all of them: Qt's QByteArray overload of
/// fromUtf8 stops at a zero byte, and an id cut there would not read back.
inline QString Utf8Text(const QByteArray& bytes) { return QString::fromUtf8(bytes.constData(), bytes.size()); }

} // namespace kv::asset
