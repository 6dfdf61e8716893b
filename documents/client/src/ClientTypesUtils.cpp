#include <TaskCore/ClientTypesUtils.h>

namespace kv::asset {

ClientTypesUtils::~ClientTypesUtils() = default;

QStringList ClientTypesUtils::ContentIds2StringList(const std::vector<QByteArray>& ids) {
  QStringList texts;
  texts.reserve(static_cast<int>(ids.size()));
  // Every byte of the id, a zero byte too: the QByteArray overload of
  // fromUtf8 would stop at the first one.
  for (const QByteArray& id : ids) texts.append(QString::fromUtf8(id.constData(), id.size()));
  return texts;
}

std::vector<QByteArray> ClientTypesUtils::StringList2ContentIds(const QStringList& texts) {
  std::vector<QByteArray> ids;
  ids.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts) ids.push_back(text.toUtf8());
  return ids;
}

} // namespace kv::asset
