#pragma once

#include <qzSceneGraph/qzDynamicLoadingResource.h>

#include <cstdint>

namespace qz {

class qzVertexBuffer;

/// The loading snapshot of one vertex buffer: sizes, offset and file.
class QZSCENEGRAPH_EXPORT qzVertexBufferHandler : public qzDynamicLoadingDataHandler {
public:
  qzVertexBufferHandler() = default;
  void setBufferHandler(const qzVertexBuffer& buffer);
  void setBufferHandler(const qzVertexBufferHandler& other) { *this = other; }
  std::uint32_t getResourceHandlerType() const override;
};

} // namespace qz
