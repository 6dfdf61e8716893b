// tinygltf's implementation, compiled once for the library with Draco
// decoding on.
//
// Its Draco glue indexes the decoded mesh without checks: an attribute id the
// mesh lacks is a null pointer, an attribute of more than four components
// overflows a four-value array, and its buffer sizes are 32-bit products. The
// glue names the decoder class draco::Decoder; here that name stands for a
// decoder that runs Draco's and hands the mesh on only when the document
// guard of the running load accepts it (GltfDocumentGuard, which also checked
// the document's side before parsing). The renaming is confined to this
// source: every header tinygltf includes is included before it.

#include "GltfDocumentGuard.h"

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace draco {

class QzGuardedDecoder {
public:
  StatusOr<std::unique_ptr<Mesh>> DecodeMeshFromBuffer(DecoderBuffer* buffer) {
    const std::size_t encodedSize = std::size_t(buffer->remaining_size());
    StatusOr<std::unique_ptr<Mesh>> decoded = mDecoder.DecodeMeshFromBuffer(buffer);
    if (!decoded.ok()) return decoded;
    const qz::GltfDocumentGuard* guard = qz::GltfDocumentGuard::Current();
    if (!guard || !guard->acceptsDracoMesh(encodedSize, *decoded.value()))
      return Status(Status::DRACO_ERROR, "the decoded mesh does not match its glTF primitive");
    return decoded;
  }

private:
  Decoder mDecoder;
};

} // namespace draco

#define Decoder QzGuardedDecoder
#define TINYGLTF_IMPLEMENTATION
#include "qzTinyGltf.h"
#undef Decoder
