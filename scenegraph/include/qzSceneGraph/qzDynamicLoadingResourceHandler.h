#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <string>

namespace qz {

/// A copyable description of one dynamic-loading resource, from which a
/// request can be built without the resource object (for instance from the id
/// of a resource that another thread owns). Each resource class derives its
/// own. A plain value; `clone` gives the caller a new copy it owns.
class QZSCENEGRAPH_EXPORT qzDynamicLoadingResourceHandler {
public:
  /// The result of a load or delete step.
  enum ReturnCode : std::int32_t {
    RET_OK = 0,
    /// A CPU load request that has not executed yet.
    RET_PENDING = 2,
    /// Opening the file failed, or it does not hold the whole block.
    RET_FILE_ERROR = 64,
    RET_OUT_OF_MEMORY = 128,
    /// The resource has no file path.
    RET_NO_FILE = 512
  };

  qzDynamicLoadingResourceHandler() = default;
  qzDynamicLoadingResourceHandler(const qzDynamicLoadingResourceHandler&) = default;
  qzDynamicLoadingResourceHandler& operator=(const qzDynamicLoadingResourceHandler&) = default;
  virtual ~qzDynamicLoadingResourceHandler();

  /// The base has nothing to copy: null.
  virtual qzDynamicLoadingResourceHandler* clone() const;
  virtual std::uint32_t getResourceHandlerType() const = 0;

  std::uint64_t mCPUSize = 0;
  std::uint64_t mGPUSize = 0;

  /// The largest block a GPU upload sends in one finalisation step, so that
  /// the loader can stop between fragments when its time per frame is spent
  /// (1,048,576,000 bytes unless changed; main thread).
  static std::uint64_t msMaxUploadSize;
};

/// The handler of a resource whose data is one block of a scene file.
class QZSCENEGRAPH_EXPORT qzDynamicLoadingDataHandler : public qzDynamicLoadingResourceHandler {
public:
  std::uint64_t mStreamOffset = 0;
  /// UTF-8, used as it is; empty when the data never came from a file.
  std::string mResourceFilePath;
};

} // namespace qz
