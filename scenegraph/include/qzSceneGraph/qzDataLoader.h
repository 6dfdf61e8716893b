#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzDynamicLoadingResource;

/// Makes a resource's CPU data present for the guard's scope and puts the
/// resource back as it found it: it frees at destruction only what it loaded.
/// Resources controlled by the background loader are left alone. Main thread.
class QZSCENEGRAPH_EXPORT qzDataLoader {
public:
  /// The resource is not owned and must outlive the guard; null is allowed.
  explicit qzDataLoader(qzDynamicLoadingResource* resource);
  virtual ~qzDataLoader();
  qzDataLoader(const qzDataLoader&) = delete;
  qzDataLoader& operator=(const qzDataLoader&) = delete;

  bool hasLoaded() const { return mLoadedHere; }

private:
  qzDynamicLoadingResource* mResource;
  bool mLoadedHere = false;
};

} // namespace qz
