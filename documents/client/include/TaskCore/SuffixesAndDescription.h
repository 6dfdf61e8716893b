#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kv::client {

/// One export format of the registry: its id, file suffixes (without dots,
/// the first being the default), descriptions and options.
class TASKCORE_EXPORT SuffixesAndDescription {
public:
  SuffixesAndDescription() = default;
  SuffixesAndDescription(const QByteArray& id, const QStringList& suffixes,
                         const QString& shortDescription, const QString& longDescription,
                         const QVariantMap& options);

  QByteArray mId;
  QStringList mSuffixes;
  QString mShortDescription;
  QString mLongDescription;
  QVariantMap mOptions;
};

} // namespace kv::client
