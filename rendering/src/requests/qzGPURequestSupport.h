#pragma once

// What the GPU requests of the four resource kinds share: the buffer kinds'
// upload and release, one finalisation step of a buffer load or delete, the
// comparison of a request with a queued one and the builders' scheduling.

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/VBufferID.h>
#include <qzRendering/IBufferID.h>

#include "qzGLBinding.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIndexBufferCPULoadRequest.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzVertexBufferCPULoadRequest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>

namespace qz::impl {

inline constexpr std::int32_t kDeleteLevel = 10;
// The renderer takes sizes and offsets as unsigned 32-bit values on the
// original platform: larger buffers are refused, not truncated.
inline constexpr std::uint64_t kMaxBufferBytes = std::numeric_limits<std::uint32_t>::max();

/// Frees the resource's CPU copy where it can be read again (its file path),
/// through the CPU delete request of its kind.
inline void freeReadableCPUCopy(qzDynamicLoadingResource* resource) {
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(
      qzDynamicLoadingResource::CreateCPUDeleteRequest(resource, nullptr));
  if (request) request->finalizeDynamicResourceRequest(resource, false, false);
}

/// The buffer kinds: their class, bytes, upload and release.
struct VertexKind {
  using Buffer = qzVertexBuffer;
  using CpuLoad = qzVertexBufferCPULoadRequest;
  using Identifier = VBufferID;
  static const void* bytes(Buffer& buffer) { return buffer.getDataByte(); }
  static bool upload(qzGLRenderer& renderer, std::uint32_t& id, const void* data, std::size_t total,
                     std::size_t offset, std::size_t length) {
    return renderer.onLoadVBuffer(id, data, total, offset, length);
  }
  static bool release(qzGLRenderer& renderer, qzBindable* bindable) { return renderer.releaseVBuffer(bindable); }
  static constexpr qzBindable::tReleaseFunction kRelease = &releaseVBufferBond;
};

struct IndexKind {
  using Buffer = qzIndexBuffer;
  using CpuLoad = qzIndexBufferCPULoadRequest;
  using Identifier = IBufferID;
  static const void* bytes(Buffer& buffer) { return buffer.getData(); }
  static bool upload(qzGLRenderer& renderer, std::uint32_t& id, const void* data, std::size_t total,
                     std::size_t offset, std::size_t length) {
    return renderer.onLoadIBuffer(id, data, total, offset, length);
  }
  static bool release(qzGLRenderer& renderer, qzBindable* bindable) { return renderer.releaseIBuffer(bindable); }
  static constexpr qzBindable::tReleaseFunction kRelease = &releaseIBufferBond;
};

/// One finalisation step of a buffer load (shared by both kinds): the next
/// fragment, and at the last one the hand-over of the GL name and of the
/// bytes. `handOver(keep)` runs the CPU load request's own hand-over, which
/// gives the block read to the resource (keep) or frees it.
template <class Kind, class Request>
bool finalizeBufferLoad(Request& request, std::uint32_t& name, std::uint64_t& uploaded,
                        qzDynamicLoadingResource* resource, bool keep) {
  if (resource == nullptr) return true;
  auto* buffer = dynamic_cast<typename Kind::Buffer*>(resource);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (buffer == nullptr || renderer == nullptr || resource->isGPUResident()) return true;
  // The block the worker read, else (a request made from a resident buffer)
  // the buffer's own bytes.
  const void* data = request.getData();
  std::uint64_t total = request.getHandler().mCPUSize;
  if (data == nullptr) {
    data = Kind::bytes(*buffer);
    total = resource->getCPUSize();
  }
  if (data == nullptr) return true;
  if (total > kMaxBufferBytes) {
    std::cerr << "buffer of " << total << " bytes too large for the graphics card" << std::endl;
    return true;
  }
  const std::uint64_t fragment = qzDynamicLoadingResourceHandler::msMaxUploadSize;
  const std::uint64_t remaining = total - std::min(uploaded, total);
  if (fragment > 0 && remaining >= fragment) {
    if (!Kind::upload(*renderer, name, data, std::size_t(total), std::size_t(uploaded), std::size_t(fragment)))
      return true;
    uploaded += fragment;
    return false;
  }
  Kind::upload(*renderer, name, data, std::size_t(total), std::size_t(total - remaining), std::size_t(remaining));
  uploaded = 0;
  if (name == 0) return true;
  bindName<typename Kind::Identifier>(*buffer, name, Kind::kRelease, false);
  name = 0;
  using CpuLoad = typename Kind::CpuLoad;
  request.CpuLoad::finalizeDynamicResourceRequest(resource, keep, false);
  if (!keep) freeReadableCPUCopy(resource);
  return true;
}

/// A buffer delete: the GL object goes, and the CPU copy where it can be
/// read again (or, forced, always) unless it is to be kept.
template <class Kind>
bool finalizeBufferDelete(qzDynamicLoadingResource* resource, bool keep, bool force) {
  auto* buffer = dynamic_cast<typename Kind::Buffer*>(resource);
  if (buffer == nullptr) return true;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (renderer) Kind::release(*renderer, buffer);
  if (keep) return true;
  std::unique_ptr<qzRequestInterfaceForDynamicResource> request(
      qzDynamicLoadingResource::CreateCPUDeleteRequest(resource, nullptr));
  if (request) request->finalizeDynamicResourceRequest(resource, false, force);
  return true;
}

inline void deleteBufferName(std::uint32_t& name) {
  if (name != 0 && qzGLRenderer::GetGLRenderer()) {
    const GLuint glName = name;
    glDeleteBuffers(1, &glName);
  }
  name = 0;
}

/// 4 for the same class, 1 for the opposite request of the same kind, 8
/// otherwise.
template <class Same, class Opposite> qzRequestInterface::RequestCompareType compareKinds(const qzRequestInterface& queued) {
  if (dynamic_cast<const Same*>(&queued)) return qzRequestInterface::RCT_DUPLICATE;
  if (dynamic_cast<const Opposite*>(&queued)) return qzRequestInterface::RCT_CANCEL_BOTH;
  return qzRequestInterface::RCT_UNRELATED;
}

template <class T> void useBuilderPolicy(T& request, bool deletion) {
  request.editSchedulingPolicy().setPolicies(qzRequestInterface::EP_IMMEDIATE, qzRequestInterface::TP_WORKING_THREAD);
  request.setRequestPriority(qzRequestInterface::RequestPriority(0.0f, deletion ? kDeleteLevel : 0));
}

} // namespace qz::impl
