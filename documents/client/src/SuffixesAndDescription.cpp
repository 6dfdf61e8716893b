#include <TaskCore/SuffixesAndDescription.h>

namespace kv::client {

SuffixesAndDescription::SuffixesAndDescription(const QByteArray& id, const QStringList& suffixes,
                                               const QString& shortDescription,
                                               const QString& longDescription,
                                               const QVariantMap& options)
    : mId(id), mSuffixes(suffixes), mShortDescription(shortDescription),
      mLongDescription(longDescription), mOptions(options) {}

} // namespace kv::client
