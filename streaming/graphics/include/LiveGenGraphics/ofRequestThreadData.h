#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <qzSceneGraph/qzRC_WorkingThreadContext.h>

#include <memory>

namespace ofLoader {

/// A loader worker's own retriever (a slave of the request's retriever)
/// and retrieval buffers, kept in the worker's context between loads. The
/// workers outlive a build: a load whose request names another master than
/// the one the slave was made from replaces the data (the client must still
/// drop the workers' data before it destroys a master, whose address a
/// later one may take).
class LIVEGENGRAPHICS_EXPORT ofRequestThreadData
    : public qz::qzRC_WorkingThreadContext::ThreadData {
public:
  /// Takes the retriever over; `master` (not owned) is the one it is a
  /// slave of.
  explicit ofRequestThreadData(GeometricDataRetrieverInterface* retriever,
                               const GeometricDataRetrieverInterface* master = nullptr);
  ~ofRequestThreadData() override;
  ofRequestThreadData(const ofRequestThreadData&) = delete;
  ofRequestThreadData& operator=(const ofRequestThreadData&) = delete;

  GeometricDataRetrieverInterface* getRetriever() const { return mRetriever.get(); }
  const GeometricDataRetrieverInterface* getMaster() const { return mMaster; }
  GeometricDataRetrieverInterface::tBuffers& editBuffers() { return mBuffers; }

private:
  std::unique_ptr<GeometricDataRetrieverInterface> mRetriever;
  const GeometricDataRetrieverInterface* mMaster;
  GeometricDataRetrieverInterface::tBuffers mBuffers;
};

} // namespace ofLoader
