#pragma once

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <cstdint>

namespace qz {

class qzIndexBuffer;

/// The loading snapshot of one index buffer: sizes, offset, file, the
/// stream version of that file (which says how the indices are coded) and
/// the index type.
class QZSCENEGRAPH_EXPORT qzIndexBufferHandler : public qzDynamicLoadingDataHandler {
public:
  qzIndexBufferHandler() = default;
  explicit qzIndexBufferHandler(const qzIndexBuffer& buffer) { setBufferHandler(buffer); }
  void setBufferHandler(const qzIndexBuffer& buffer);
  void setBufferHandler(const qzIndexBufferHandler& other) { *this = other; }
  std::uint32_t getResourceHandlerType() const override;

  qzStreamVersion mStreamVersion;
  std::int32_t mIndexType = 1;
};

} // namespace qz
