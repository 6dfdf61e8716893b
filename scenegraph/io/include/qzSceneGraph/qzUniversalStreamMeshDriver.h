#pragma once

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzUniversalStream.h>

#include <memory>
#include <mutex>

namespace qz {

/// The mesh driver of container files ("qub"). It owns one container stream,
/// reused for every call; the library that creates the driver registers the
/// filters in it, sets the save chain, and puts the driver in front of the
/// mesh registry when it wants it used. Appending to a container is refused,
/// as are an empty vector and a null object (a line on standard output).
/// Loads and saves may come from any thread, as the registry's look-ups do;
/// since they share the one stream (and its filters), they run one at a time.
class QZSCENEGRAPH_EXPORT qzUniversalStreamMeshDriver : public qzCoreMeshDriver {
public:
  qzUniversalStreamMeshDriver();
  ~qzUniversalStreamMeshDriver() override;

  qzUniversalStream& editStream() { return *mStream; }

  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

private:
  bool refused(const tObjects& objects, bool append) const;

  std::unique_ptr<qzUniversalStream> mStream;
  mutable std::mutex mStreamInUse;
};

} // namespace qz
