#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace draco {
class Mesh;
}

namespace qz {

/// What a document must satisfy before tinygltf parses it: the few things its
/// parser and its Draco glue take on trust, checked on the document's bytes.
///
/// - A binary container whose BIN chunk runs past the declared length (the
///   parser checks the chunk's end 8 bytes short and would read past the
///   data).
/// - JSON nested deeper than kMaxJsonDepth: the parser copies extras and
///   extensions recursively.
/// - Primitives compressed with KHR_draco_mesh_compression: their buffer view,
///   its buffer and extent, the accessors they name and those accessors'
///   component types are used unchecked while decoding. The decoded mesh is
///   checked too (acceptsDracoMesh, through the decoder the implementation
///   installs): every attribute id a primitive asks for must exist with 1 to
///   4 components, and the sizes the glue computes must fit its 32 bits.
///
/// One guard per load; the Draco check reaches the guard of the load running
/// on the same thread through Scope.
class GltfDocumentGuard {
public:
  static constexpr int kMaxJsonDepth = 256;

  /// False, with the reason, when the document must not be parsed. data holds
  /// the whole document (binary when it starts with 'g').
  bool check(const unsigned char* data, std::size_t size, std::string& error);

  /// Whether a mesh decoded from a Draco buffer of encodedSize bytes can be
  /// handed to the parser.
  bool acceptsDracoMesh(std::size_t encodedSize, const draco::Mesh& mesh) const;

  /// Makes the guard the one that acceptsDracoMesh answers for on this
  /// thread while the scope lives.
  class Scope {
  public:
    explicit Scope(const GltfDocumentGuard& guard);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    const GltfDocumentGuard* mPrevious;
  };
  /// The guard of the innermost scope on this thread, or null.
  static const GltfDocumentGuard* Current();

private:
  bool checkDraco(const char* json, std::size_t size, std::string& error);

  /// Per encoded size of a Draco buffer view, the attribute ids that
  /// primitives decoding views of that size ask for.
  std::map<std::size_t, std::set<std::uint32_t>> mDracoAttributeIds;
};

} // namespace qz
