#pragma once

#include <qzRendering/qzRenderingExport.h>

namespace qz {

// The GPU load and delete requests of the four resource kinds the GL renderer
// keeps in video memory (qzVertexBufferGPULoadRequest, qzIndexBufferGPULoadRequest,
// qzTextureGPULoadRequest, qzCubeTextureGPULoadRequest and their delete
// twins). A load request may first execute on a loader worker (reading the
// bytes from the scene file through the CPU load request of its kind) and is
// then finalised on the main thread, which owns the GL context and uploads
// through the installed qzGLRenderer; a delete request has no worker step.
// Without a GL renderer, a resource, data, or when the resource is on the card
// already, finalisation finishes without effect. Builders (registered per
// handler type by initializeQzRendering) return new requests that the caller
// owns.
//
// Whichever path a request takes (worker then main thread, or finalised
// directly), a CPU copy that cannot be read again (no file path) is never
// freed by a GPU request: it is the only copy of the data.

/// Registers the builders of the four kinds (load by id, delete by id, load
/// by resource, delete by resource) for their handler types; the scene
/// graph's request registration must have run. False when a kind had GPU
/// builders already.
QZRENDERING_EXPORT bool RegisterGPURequestBuilders();

} // namespace qz
