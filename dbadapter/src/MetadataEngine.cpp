/*
 * Gives the metadata engine an adapter of its own, disconnected from the database before the
 * destructor deletes it.
 */
#include <KevraneDBAdapter/MetadataEngine.h>

namespace kv::client {

MetadataEngine::MetadataEngine(const QString& name, kal::qzDMIApplication* application, QObject* parent)
    : kal::kalMetadataEngine(name, application, parent), mAdapter(new KevraneDBAdapter) {}

MetadataEngine::~MetadataEngine() {
  mAdapter->disconnectFromDB();
  delete mAdapter;
}

} // namespace kv::client
