// The checks below read the document as tinygltf 2.7 reads it (the same
// nlohmann parser, the same integer conversions: a JSON integer becomes an int
// by static_cast of its 64-bit value), so that whatever its Draco glue will
// index, these checks indexed first.
#include "GltfDocumentGuard.h"

#include <draco/mesh/mesh.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string_view>

namespace qz {

namespace {

using json = nlohmann::json;

// Innermost guard in scope on this thread, null outside any Scope; one thread's load never sees
// another's guard.
thread_local const GltfDocumentGuard* tCurrent = nullptr;

constexpr std::uint32_t kJsonChunk = 0x4E4F534A;
constexpr const char* kDracoExtension = "KHR_draco_mesh_compression";

// Widens each byte before shifting, since a byte of 128 or more shifted by 24 would overflow a
// signed int. The caller makes sure four bytes are there.
std::uint32_t readLittle32(const unsigned char* at) {
  return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// Counts open brackets without parsing, so that check can turn away deep text before json::parse
// sees it. With limit 2, "[[" passes and "[[[" answers true at the third bracket. Bracket kinds
// are not matched up.
bool deeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The result points into object and lives only as long as the document does.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A missing or mistyped member reads as one shared empty array, so callers loop zero times and
// every index is out of range.
const json& arrayMember(const json& object, const char* key) {
  static const json kEmpty = json::array();
  const json* found = member(object, key);
  return found && found->is_array() ? *found : kEmpty;
}

// Keeps the low 32 bits: 4294967296 becomes 0 and 4294967295 becomes -1, so callers must
// range-check the result. On false, out keeps its value.
bool asInt(const json* value, int& out) {
  if (!value || !value->is_number_integer()) return false;
  out = static_cast<int>(value->get<std::int64_t>());
  return true;
}

// Negative numbers and anything written as a fraction, even 5.0, are refused.
bool asUnsigned(const json* value, std::uint64_t& out) {
  if (!value || !value->is_number_unsigned()) return false;
  out = value->get<std::uint64_t>();
  return true;
}

// The component types whose size tinygltf knows.
bool knownComponentType(const json& accessors, int index) {
  if (index < 0 || std::size_t(index) >= accessors.size()) return false;
  std::uint64_t type = 0;
  if (!asUnsigned(member(accessors[std::size_t(index)], "componentType"), type)) return false;
  return (type >= 5120 && type <= 5126) || type == 5130;
}

} // namespace

// mPrevious takes the old pointer before the body replaces it, so nested scopes hand back the
// outer guard. The guard must outlive its Scope, and scopes must end in reverse order on the
// thread that opened them.
GltfDocumentGuard::Scope::Scope(const GltfDocumentGuard& guard) : mPrevious(tCurrent) { tCurrent = &guard; }
GltfDocumentGuard::Scope::~Scope() { tCurrent = mPrevious; }

const GltfDocumentGuard* GltfDocumentGuard::Current() { return tCurrent; }

// True means only that nothing here objects; malformed documents also pass, for the parser to
// refuse. Each call drops the ids of the previous document.
bool GltfDocumentGuard::check(const unsigned char* data, std::size_t size, std::string& error) {
  mDracoAttributeIds.clear();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (size > 0 && data[0] == 'g') {
    // Whatever the parser refuses by itself is left to it.
    if (size < 20 || text.substr(0, 4) != "glTF") return true;
    // The sums need 64 bits: a chunk length of 4294967295 plus 20 would wrap to 19 in 32 bits and
    // pass the bounds test.
    const std::uint64_t length = readLittle32(data + 8);
    const std::uint64_t chunk0 = readLittle32(data + 12);
    const std::uint64_t headerAndJson = 20 + chunk0;
    if (headerAndJson > size || chunk0 < 1 || length > size || headerAndJson > length ||
        readLittle32(data + 16) != kJsonChunk)
      return true;
    // Past the test above, headerAndJson <= length <= size holds, so these reads stay inside data.
    // With length 100 and chunk0 40, the BIN data starts at 68: a chunk1 of 32 fits, 33 is
    // refused.
    if (headerAndJson < length && headerAndJson + 12 <= length) {
      const std::uint64_t chunk1 = readLittle32(data + headerAndJson);
      if (headerAndJson + 8 + chunk1 > length) {
        error = "the BIN chunk of the glTF binary runs past the end of the container";
        return false;
      }
    }
    text = text.substr(20, chunk0);
  }
  if (deeperThan(text, kMaxJsonDepth)) {
    error = "the glTF JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  // A key can be spelled with escapes, which only a parse undoes.
  if (text.find(kDracoExtension) == std::string_view::npos && text.find("\\u") == std::string_view::npos)
    return true;
  return checkDraco(text.data(), text.size(), error);
}

// Text that does not parse yields a discarded value, which is no object, and passes. Otherwise
// each Draco primitive is checked and its attribute ids are recorded for acceptsDracoMesh.
bool GltfDocumentGuard::checkDraco(const char* text, std::size_t size, std::string& error) {
  const json document = json::parse(text, text + size, nullptr, false);
  if (!document.is_object()) return true;
  const json& buffers = arrayMember(document, "buffers");
  const json& views = arrayMember(document, "bufferViews");
  const json& accessors = arrayMember(document, "accessors");
  const json& meshes = arrayMember(document, "meshes");
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const json& primitives = arrayMember(meshes[m], "primitives");
    for (std::size_t p = 0; p < primitives.size(); ++p) {
      const json& primitive = primitives[p];
      const json* extensions = member(primitive, "extensions");
      const json* draco = extensions ? member(*extensions, kDracoExtension) : nullptr;
      const json* dracoAttributes = draco ? member(*draco, "attributes") : nullptr;
      int view = -1;
      if (!draco || !draco->is_object() || !asInt(member(*draco, "bufferView"), view) || !dracoAttributes ||
          !dracoAttributes->is_object())
        continue;
      const auto refuse = [&](const std::string& what) {
        error = std::string(kDracoExtension) + " primitive " + std::to_string(p) + " of mesh " + std::to_string(m) +
                ": " + what;
        return false;
      };
      if (view < 0 || std::size_t(view) >= views.size()) return refuse("buffer view out of range");
      const json& bufferView = views[std::size_t(view)];
      int buffer = -1;
      std::uint64_t offset = 0, length = 0, bufferLength = 0;
      // The order matters: the index is proven in range before buffers is indexed with it.
      if (!asInt(member(bufferView, "buffer"), buffer) || buffer < 0 || std::size_t(buffer) >= buffers.size() ||
          !asUnsigned(member(buffers[std::size_t(buffer)], "byteLength"), bufferLength) ||
          !asUnsigned(member(bufferView, "byteLength"), length))
        return refuse("its buffer view names no buffer");
      if (member(bufferView, "byteOffset") && !asUnsigned(member(bufferView, "byteOffset"), offset)) offset = 0;
      // Subtracting avoids the wrap that offset + length could have; the first test keeps the
      // difference from going below zero. For a buffer of 100 and offset 60, length 40 passes and
      // 41 does not.
      if (offset > bufferLength || length > bufferLength - offset)
        return refuse("its buffer view runs past its buffer");
      int indices = -1;
      if (asInt(member(primitive, "indices"), indices) && indices >= 0 && !knownComponentType(accessors, indices))
        return refuse("its index accessor is out of range or of an unknown component type");
      const json* attributes = member(primitive, "attributes");
      // Keyed by encoded length, the one thing acceptsDracoMesh has to find them by; views of
      // equal length pool their ids. The entry is created even when no id follows.
      std::set<std::uint32_t>& ids = mDracoAttributeIds[std::size_t(length)];
      for (const auto& [name, value] : dracoAttributes->items()) {
        int id = 0;
        if (!asInt(&value, id)) continue;
        ids.insert(std::uint32_t(id));
        int accessor = -1;
        // The same name maps to a Draco id in the extension but to an accessor index in the
        // primitive; only names present in both are checked here.
        if (attributes && asInt(member(*attributes, name.c_str()), accessor) && !knownComponentType(accessors, accessor))
          return refuse("the accessor of " + name + " is out of range or of an unknown component type");
      }
    }
  }
  return true;
}

// Needs an earlier check on this guard: a size it did not record is refused, as is a mesh without
// faces.
bool GltfDocumentGuard::acceptsDracoMesh(std::size_t encodedSize, const draco::Mesh& mesh) const {
  const auto found = mDracoAttributeIds.find(encodedSize);
  if (found == mDracoAttributeIds.end() || mesh.num_faces() == 0) return false;
  // The glue sizes its buffers in 32-bit arithmetic: faces x 3 x 8 bytes and
  // points x 4 components x 8 bytes at most.
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // The products are taken in 64 bits. 134217727 points give 4294967264 and pass; one more gives
  // 4294967296 and is refused.
  if (std::uint64_t(mesh.num_faces()) * 24 > kLimit || std::uint64_t(mesh.num_points()) * 32 > kLimit) return false;
  // Every recorded id must exist in the decoded mesh, and the cap of four components is what the
  // point limit above assumes.
  for (const std::uint32_t id : found->second) {
    const draco::PointAttribute* attribute = mesh.GetAttributeByUniqueId(id);
    if (!attribute || attribute->num_components() < 1 || attribute->num_components() > 4) return false;
  }
  return true;
}

} // namespace qz
