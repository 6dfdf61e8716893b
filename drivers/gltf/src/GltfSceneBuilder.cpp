/*
 * Converts one scene of a loaded glTF model into a qzScene of nodes and triangle geometries.
 * buildScene first has checkLimits flatten the node hierarchy into a parent-before-child list and
 * refuse scenes that are too deep or too large. It then converts the meshes into index and vertex
 * buffers, charging each new buffer to a byte budget, and only afterwards makes the nodes. The
 * buffers are cached under keys built from accessor numbers, and addGeometries looks them up by
 * the same keys, so conversion has to come before placement. A primitive that cannot be converted
 * is left out, while a broken limit sets mError and ends the build with a null scene.
 */
#include "GltfSceneBuilder.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLogObject.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Matrix3.h>
#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace qz {

namespace {

// Element and index quantities are handed to the scene graph as int, so 64-bit counts are compared
// with this before they are narrowed.
constexpr std::uint64_t kMaxInt = std::uint64_t(std::numeric_limits<int>::max());

// Gives 0 for the types not listed, matrices among them; callers take 0 as a refusal, so no
// element size of zero gets past them from here.
int channelCount(int type) {
  switch (type) {
  case TINYGLTF_TYPE_SCALAR: return 1;
  case TINYGLTF_TYPE_VEC2: return 2;
  case TINYGLTF_TYPE_VEC3: return 3;
  case TINYGLTF_TYPE_VEC4: return 4;
  default: return 0;
  }
}

// Copies the bytes instead of casting the pointer, because an accessor may start at an address
// that is not aligned for T.
template <class T> T readValue(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// a + b when it stays within limit (no wrap-around on the way).
bool addWithin(std::uint64_t a, std::uint64_t b, std::uint64_t limit, std::uint64_t& sum) {
  // The order of the two tests matters: limit - a can only be formed once a is known not to exceed
  // limit. With limit 100 and a = 90, b = 10 passes with sum 100 and b = 11 is refused. On refusal
  // sum is left as it was.
  if (a > limit || b > limit - a) return false;
  sum = a + b;
  return true;
}

// Works on remaining byte counts rather than end pointers, so that no
// pointer is ever formed past the data.
template <class T>
void convertTyped(const unsigned char* source, std::size_t sourceLeft, std::size_t sourceStride,
                  std::byte* destination, std::size_t destinationLeft, std::size_t destinationStride,
                  int channels) {
  // An element is read only when all of its channels remain, and written only when there is room
  // for all of its floats, so a partial element at the end of either range is dropped.
  const std::size_t element = sizeof(T) * std::size_t(channels);
  const std::size_t written = sizeof(float) * std::size_t(channels);
  while (sourceLeft >= element && destinationLeft >= written) {
    float values[4];
    // Values are converted by magnitude and not normalized: an unsigned byte 255 becomes 255.0f.
    // The array holds four floats, so channels must be 1 to 4, which convertVertexComponents
    // checks before it calls this.
    for (int c = 0; c < channels; ++c) values[c] = static_cast<float>(readValue<T>(source + sizeof(T) * std::size_t(c)));
    std::memcpy(destination, values, written);
    // The last element may be followed by less than a whole stride, and the unsigned subtraction
    // below would then wrap to a huge count. With 28 bytes, 12-byte elements and a stride of 16,
    // the first pass leaves 12 bytes, the second converts them and stops here.
    if (sourceLeft < sourceStride || destinationLeft < destinationStride) break;
    source += sourceStride;
    sourceLeft -= sourceStride;
    destination += destinationStride;
    destinationLeft -= destinationStride;
  }
}

// Truncation toward zero, held to what a 32-bit unsigned index can name.
std::uint32_t saturatedIndex(double value) {
  // Written as a negated comparison so that NaN gives 0 too, along with zero and negative values.
  // Of the others, 2.9 gives 2 and 5e9 gives 4294967295; casting an out-of-range double directly
  // would be undefined behaviour.
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Signed integers are sign-extended before they are cut to 32 bits, so a signed byte of -1 becomes
// 4294967295 and not 255. Such an index ends up as the buffer's largest one, and usablePair then
// keeps the buffer away from vertices it does not fit.
template <class T> std::uint32_t toIndex(T value) {
  if constexpr (std::is_floating_point_v<T>)
    return saturatedIndex(double(value));
  else
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

// Reads count tightly packed values of type T and writes a plain triangle list. The caller must
// have room at out for triangleListLength(count, kind) values, since nothing is checked here.
template <class T> void readIndices(const unsigned char* source, std::size_t count, int kind, std::int32_t* out) {
  auto at = [source](std::size_t i) { return toIndex(readValue<T>(source + i * sizeof(T))); };
  auto store = [&out](std::uint32_t index) { *out++ = static_cast<std::int32_t>(index); };
  if (kind == GltfSceneBuilder::kTriangles) {
    for (std::size_t i = 0; i < count; ++i) store(at(i));
    return;
  }
  // Each step makes one triangle from a window of three indices. The bound is written as i + 2 <
  // count because count - 2 would wrap for a count below 2. A strip 0 1 2 3 gives 0 1 2 and then 1
  // 3 2; a fan 0 1 2 3 gives 0 1 2 and 0 2 3.
  for (std::size_t i = 0; i + 2 < count; ++i) {
    if (kind == GltfSceneBuilder::kFan) {
      store(at(0));
      store(at(i + 1));
      store(at(i + 2));
    } else if (i % 2 == 0) {
      store(at(i));
      store(at(i + 1));
      store(at(i + 2));
    } else {
      // Every second triangle of a strip runs the other way round, so its last two indices are
      // swapped to give all triangles the same winding.
      store(at(i));
      store(at(i + 2));
      store(at(i + 1));
    }
  }
}

// The length of the triangle list that count indices of the kind give.
std::uint64_t triangleListLength(std::uint64_t count, int kind) {
  // Must agree with what readIndices writes, because convertIndices sizes the buffer with it and
  // the byte budget is charged by it. A strip or fan of 5 indices makes 3 triangles and so 9
  // indices; one of fewer than 3 makes none.
  return kind == GltfSceneBuilder::kTriangles ? count : (count < 3 ? 0 : 3 * (count - 2));
}

// Sizes other than 1 and 2 are read as four bytes, so size must be 1, 2 or 4;
// densifySparseAccessor ensures this by refusing floating-point index types.
std::uint64_t readUnsigned(const unsigned char* at, int size) {
  switch (size) {
  case 1: return *at;
  case 2: return readValue<std::uint16_t>(at);
  default: return readValue<std::uint32_t>(at);
  }
}

// The buffer bytes of a view, when both indices and the extent hold.
bool viewBytes(const tinygltf::Model& model, int viewIndex, const unsigned char*& begin, std::size_t& size) {
  if (viewIndex < 0 || std::size_t(viewIndex) >= model.bufferViews.size()) return false;
  const tinygltf::BufferView& view = model.bufferViews[std::size_t(viewIndex)];
  if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) return false;
  const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
  std::uint64_t end = 0;
  // The extent is checked against the bytes the buffer really holds, not a length the document
  // states, so begin and size never reach past the data. Both outputs are left untouched when the
  // function returns false.
  if (!addWithin(view.byteOffset, view.byteLength, data.size(), end)) return false;
  begin = data.data() + view.byteOffset;
  size = view.byteLength;
  return true;
}

// The kind of convertIndices a primitive's mode gives; false for the modes
// that draw points or lines, which make no triangles.
bool triangleKind(int mode, int& kind) {
  switch (mode) {
  case TINYGLTF_MODE_TRIANGLES: kind = GltfSceneBuilder::kTriangles; return true;
  case TINYGLTF_MODE_TRIANGLE_STRIP: kind = GltfSceneBuilder::kStrip; return true;
  case TINYGLTF_MODE_TRIANGLE_FAN: kind = GltfSceneBuilder::kFan; return true;
  default: return false;
  }
}

} // namespace

GltfSceneBuilder::GltfSceneBuilder(const tinygltf::Model& model) : mModel(model) {}

GltfSceneBuilder::~GltfSceneBuilder() = default;

// Bytes of one component, or 0 for an unknown code. Callers use the 0 to recognise a type they
// cannot read.
int GltfSceneBuilder::componentSize(int componentType) {
  switch (componentType) {
  case TINYGLTF_COMPONENT_TYPE_BYTE:
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
  case TINYGLTF_COMPONENT_TYPE_SHORT:
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
  case TINYGLTF_COMPONENT_TYPE_INT:
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
  case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
  case TINYGLTF_COMPONENT_TYPE_DOUBLE: return 8;
  default: return 0;
  }
}

// ------------------------------------------------------------------ converters

void GltfSceneBuilder::convertVertexComponents(const unsigned char* source, const unsigned char* sourceEnd,
                                               std::ptrdiff_t sourceStride, std::byte* destination,
                                               const std::byte* destinationEnd, std::ptrdiff_t destinationStride,
                                               int componentType, int channels) {
  if (componentSize(componentType) == 0) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "unknown vertex buffer type";
    return;
  }
  // The byte counts below are unsigned, so a reversed range has to be refused before the
  // subtraction turns it into a huge length. A stride of zero or less is refused because the loop
  // could not move forward with it.
  if (channels < 1 || channels > 4 || sourceStride <= 0 || destinationStride <= 0 || sourceEnd < source ||
      destinationEnd < destination)
    return;
  const std::size_t sourceLeft = std::size_t(sourceEnd - source);
  const std::size_t destinationLeft = std::size_t(destinationEnd - destination);
  const auto s = std::size_t(sourceStride);
  const auto d = std::size_t(destinationStride);
  // The component type is resolved to a C++ type once here, so the conversion loop itself runs
  // without a branch on the type.
  switch (componentType) {
  case TINYGLTF_COMPONENT_TYPE_BYTE: convertTyped<std::int8_t>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: convertTyped<std::uint8_t>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_SHORT: convertTyped<std::int16_t>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: convertTyped<std::uint16_t>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_INT: convertTyped<std::int32_t>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: convertTyped<std::uint32_t>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_FLOAT: convertTyped<float>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  case TINYGLTF_COMPONENT_TYPE_DOUBLE: convertTyped<double>(source, sourceLeft, s, destination, destinationLeft, d, channels); break;
  default: break;
  }
}

void GltfSceneBuilder::convertIndices(qzPointer<qzIndexBuffer>& slot, const unsigned char* source, std::size_t count,
                                      int kind, int componentType) {
  // The slot is emptied first and filled only at the very end, so a null slot after the call is
  // how callers learn that the conversion failed.
  slot = nullptr;
  if (kind != kTriangles && kind != kStrip && kind != kFan) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "unknown index buffer triangle type";
    return;
  }
  // The indices of an unknown type take no bytes of the document: a buffer
  // of them would be made of nothing but the count.
  if (componentSize(componentType) == 0) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "unknown index buffer type";
    return;
  }
  // Strips and fans are expanded to lists, so the buffer can need nearly three times the source
  // count. A total of zero is no failure: it gives an empty buffer, which usablePair accepts with
  // any vertices.
  const std::uint64_t total = triangleListLength(count, kind);
  if (total > kMaxInt) return;
  qzPointer<qzIndexBuffer> buffer = new qzIndexBuffer(int(total), qzIndexBuffer::IBT_32);
  // Compares what the buffer reports with what was asked for before writing, since readIndices
  // relies on the full length being there.
  if (buffer->GetIndexQuantity() != int(total)) return;
  std::int32_t* out = buffer->getData();
  if (total > 0) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: readIndices<std::int8_t>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: readIndices<std::uint8_t>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_SHORT: readIndices<std::int16_t>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: readIndices<std::uint16_t>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_INT: readIndices<std::int32_t>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: readIndices<std::uint32_t>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_FLOAT: readIndices<float>(source, count, kind, out); break;
    case TINYGLTF_COMPONENT_TYPE_DOUBLE: readIndices<double>(source, count, kind, out); break;
    default: break;
    }
  }
  slot = buffer;
}

// Makes a dense copy of the accessor's bytes with the sparse replacements written over them. The
// result is tightly packed from the accessor's first byte, so the caller reads it from offset 0.
// It returns false when a needed view does not resolve or a replacement lies outside its data;
// copy may then be partly patched and must not be used.
bool GltfSceneBuilder::densifySparseAccessor(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                                             int channels, std::vector<unsigned char>& copy) {
  copy.clear();
  const unsigned char* viewBegin = nullptr;
  std::size_t viewSize = 0;
  if (!viewBytes(model, accessor.bufferView, viewBegin, viewSize)) return false;
  const std::uint64_t element = std::uint64_t(componentSize(accessor.componentType)) * std::uint64_t(channels);
  const auto& sparse = accessor.sparse;
  // Sparse indices are integers (signed codes read as unsigned too).
  const int indexSize = sparse.indices.componentType <= TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT
                            ? componentSize(sparse.indices.componentType)
                            : 0;
  // The two counts and offsets are signed in the model, so negative ones are refused before they
  // are cast to unsigned values below.
  if (element == 0 || indexSize == 0 || sparse.count < 0 || sparse.indices.byteOffset < 0 ||
      sparse.values.byteOffset < 0)
    return false;
  // The sparse parts are read from their views' buffers, as far as those go.
  const unsigned char* unusedBegin = nullptr;
  std::size_t unusedSize = 0;
  // Only the verdict is wanted here: it proves that both view and buffer indices are valid, which
  // the unchecked lookups that follow depend on.
  if (!viewBytes(model, sparse.indices.bufferView, unusedBegin, unusedSize) ||
      !viewBytes(model, sparse.values.bufferView, unusedBegin, unusedSize))
    return false;
  const tinygltf::BufferView& indicesView = model.bufferViews[std::size_t(sparse.indices.bufferView)];
  const tinygltf::BufferView& valuesView = model.bufferViews[std::size_t(sparse.values.bufferView)];
  const std::vector<unsigned char>& indicesData = model.buffers[std::size_t(indicesView.buffer)].data;
  const std::vector<unsigned char>& valuesData = model.buffers[std::size_t(valuesView.buffer)].data;
  const std::uint64_t indicesStart = std::uint64_t(indicesView.byteOffset) + std::uint64_t(sparse.indices.byteOffset);
  const std::uint64_t valuesStart = std::uint64_t(valuesView.byteOffset) + std::uint64_t(sparse.values.byteOffset);

  if (accessor.byteOffset > viewSize) return false;
  // Only the accessor's own bytes are copied: many accessors may share one
  // large view, and a copy of the whole view for each would cost accessors x
  // view bytes. A replaced element beyond them (but inside the view) is
  // read by nothing.
  const std::uint64_t left = viewSize - accessor.byteOffset;
  // Dividing instead of multiplying keeps a huge count from overflowing. With 100 bytes left and
  // 2-byte elements, a count of 10 copies 20 bytes, while a count of 80 copies the 100 that exist.
  const std::uint64_t own = accessor.count > left / element ? left : std::uint64_t(accessor.count) * element;
  copy.assign(viewBegin + accessor.byteOffset, viewBegin + accessor.byteOffset + own);
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 2;
  for (std::uint64_t i = 0; i < std::uint64_t(sparse.count); ++i) {
    std::uint64_t indexAt = 0, valueAt = 0, end = 0;
    // Each replacement is checked as it is reached: first the bytes of its index, then those of
    // its value. Checking inside the loop also means that a large sparse.count stops at the first
    // entry without data.
    if (!addWithin(indicesStart, i * std::uint64_t(indexSize), limit, indexAt) ||
        !addWithin(indexAt, std::uint64_t(indexSize), indicesData.size(), end))
      return false;
    const std::uint64_t k = readUnsigned(indicesData.data() + indexAt, indexSize);
    if (!addWithin(valuesStart, i * element, limit, valueAt) || !addWithin(valueAt, element, valuesData.size(), end))
      return false;
    // k < 2^32 and elements of at most 32 bytes: no wrap-around.
    const std::uint64_t target = k * element;
    // The bound is the view and not the copy. With 100 bytes left, 20 copied and 2-byte elements,
    // index 15 starts at byte 30 and is passed over, while index 60 would start at byte 120 and
    // makes the whole accessor fail.
    if (!addWithin(target, element, left, end)) return false;
    // Elements start at multiples of the element size, so one that starts
    // within the copy ends within it.
    if (target < own) std::memcpy(copy.data() + target, valuesData.data() + valueAt, std::size_t(element));
  }
  return true;
}

// ------------------------------------------------------------------ buffers

bool GltfSceneBuilder::accessorBytes(const tinygltf::Accessor& accessor, const unsigned char*& begin,
                                     const unsigned char*& end) const {
  const unsigned char* view = nullptr;
  std::size_t size = 0;
  // An offset equal to the view's size is accepted and gives an empty range. The end returned is
  // that of the view, not of the accessor, so callers must still apply the accessor's own count.
  if (!viewBytes(mModel, accessor.bufferView, view, size) || accessor.byteOffset > size) return false;
  begin = view + accessor.byteOffset;
  end = view + size;
  return true;
}

bool GltfSceneBuilder::useAttribute(int accessorIndex, AttributeUse& use) const {
  use = AttributeUse();
  if (accessorIndex < 0 || std::size_t(accessorIndex) >= mModel.accessors.size()) return false;
  const tinygltf::Accessor& accessor = mModel.accessors[std::size_t(accessorIndex)];
  // Normalized attributes are refused because the converters copy plain magnitudes and would not
  // scale them to the unit range.
  if (accessor.normalized || accessor.bufferView < 0 || std::size_t(accessor.bufferView) >= mModel.bufferViews.size())
    return false;
  const tinygltf::BufferView& view = mModel.bufferViews[std::size_t(accessor.bufferView)];
  const int channels = channelCount(accessor.type);
  const int stride = accessor.ByteStride(view);
  const unsigned char* begin = nullptr;
  const unsigned char* end = nullptr;
  // An unknown component type is caught by the stride test, as ByteStride gives no positive stride
  // for it; the division below therefore has a valid divisor.
  if (view.target == 0 || channels == 0 || stride <= 0 || !accessorBytes(accessor, begin, end)) return false;
  // Whole elements only, and never more than the accessor names: the rest
  // of a shared view belongs to other accessors.
  const std::uint64_t element = std::uint64_t(componentSize(accessor.componentType)) * std::uint64_t(channels);
  const std::uint64_t available = std::uint64_t(end - begin);
  // The last element needs only its own bytes, not a full stride. With 100 bytes available,
  // 12-byte elements and a stride of 24 this gives 88 / 24 + 1 = 4, the elements at 0, 24, 48 and
  // 72.
  const std::uint64_t fitting = available >= element ? (available - element) / std::uint64_t(stride) + 1 : 0;
  use.accessor = accessorIndex;
  use.channels = channels;
  use.elements = int(std::min({fitting, std::uint64_t(accessor.count), kMaxInt}));
  return true;
}

bool GltfSceneBuilder::vertexSource(const tinygltf::Primitive& primitive, VertexSource& source) const {
  source = VertexSource();
  const auto position = primitive.attributes.find("POSITION");
  // Positions are required, whereas normals that are missing or unusable are merely dropped, and
  // vertexBuffer then marks the buffer as still needing them.
  if (position == primitive.attributes.end() || !useAttribute(position->second, source.position)) return false;
  const auto normal = primitive.attributes.find("NORMAL");
  if (normal == primitive.attributes.end() || !useAttribute(normal->second, source.normal))
    source.normal = AttributeUse();
  // The longer attribute sets the size of the buffer. With 8 positions and 10 normals it has 10
  // vertices, and fill writes only 8 positions.
  source.vertexCount = std::max(source.position.elements, source.normal.elements);
  // Packs both accessor numbers into one key, so primitives share a vertex buffer exactly when
  // they name the same pair. Normal accessor 2 with position accessor 5 gives 2 x 2^32 + 5 =
  // 8589934597. The inner casts to 32 bits keep a negative number from spreading its sign into the
  // other half.
  source.key = (std::uint64_t(std::uint32_t(source.normal.accessor)) << 32) | std::uint32_t(source.position.accessor);
  return source.vertexCount > 0;
}

// Returns the cached triangle list of an accessor, converting it on first use; null means it
// cannot be used. The kind is part of the key because the same indices read as a list and as a
// strip give different buffers.
const GltfSceneBuilder::IndexEntry* GltfSceneBuilder::indexBuffer(int accessorIndex, int kind) {
  const IndexKey key{accessorIndex, kind};
  if (const auto cached = mIndexBuffers.find(key); cached != mIndexBuffers.end())
    return cached->second.buffer ? &cached->second : nullptr;
  // The entry is made before any check, so a failure leaves an entry without a buffer behind.
  // Later primitives with the same key then get null at once instead of repeating the work.
  IndexEntry& entry = mIndexBuffers[key];
  if (accessorIndex < 0 || std::size_t(accessorIndex) >= mModel.accessors.size()) return nullptr;
  const tinygltf::Accessor& accessor = mModel.accessors[std::size_t(accessorIndex)];
  const std::uint64_t bytes = std::uint64_t(componentSize(accessor.componentType)) * std::uint64_t(accessor.count);
  const unsigned char* begin = nullptr;
  const unsigned char* end = nullptr;
  // Declared outside the branch because begin and end point into it until convertIndices has read
  // the values.
  std::vector<unsigned char> dense;
  if (accessor.sparse.isSparse) {
    const int channels = channelCount(accessor.type);
    if (channels == 0 || !densifySparseAccessor(mModel, accessor, channels, dense)) return nullptr;
    begin = dense.data();
    end = dense.data() + dense.size();
  } else if (!accessorBytes(accessor, begin, end)) {
    return nullptr;
  }
  // The data must hold every index the accessor names: unlike vertex attributes, which are cut to
  // the elements that fit, a short index accessor is refused whole.
  if (accessor.count > kMaxInt || bytes > std::uint64_t(end - begin)) return nullptr;
  // The charge comes before the buffer is allocated and counts the expanded list, four bytes an
  // index whatever the source type.
  if (!spendBufferBytes(triangleListLength(accessor.count, kind) * sizeof(std::int32_t), accessorIndex))
    return nullptr;
  convertIndices(entry.buffer, begin, accessor.count, kind, accessor.componentType);
  if (!entry.buffer) return nullptr;
  const int quantity = entry.buffer->GetIndexQuantity();
  const std::int32_t* indices = entry.buffer->getData();
  std::uint32_t largest = 0;
  // Indices are stored as signed 32-bit values but compared as unsigned ones, so a stored -1
  // counts as 4294967295 and cannot pass for a small index. The maximum is kept so that usablePair
  // need not scan the buffer for every primitive.
  for (int i = 0; i < quantity; ++i) largest = std::max(largest, std::uint32_t(indices[i]));
  entry.maxIndex = largest;
  return &entry;
}

std::pair<int, int> GltfSceneBuilder::indexKey(const tinygltf::Primitive& primitive, const VertexSource& source,
                                               int kind) {
  // Primitives without indices share the map with real index accessors by using negative keys:
  // position accessor 0 gives -2 and accessor 3 gives -5. drawOrderBuffer builds the same key, and
  // the two must stay in step or addGeometries will not find its buffers.
  return {primitive.indices >= 0 ? primitive.indices : -2 - source.position.accessor, kind};
}

// Stands in for the indices of a primitive that has none, by numbering its vertices 0, 1, 2 and so
// on. Normals play no part in the key because the content depends only on the number of positions
// and the kind.
const GltfSceneBuilder::IndexEntry* GltfSceneBuilder::drawOrderBuffer(const VertexSource& source, int kind) {
  const IndexKey key{-2 - source.position.accessor, kind};
  if (const auto cached = mIndexBuffers.find(key); cached != mIndexBuffers.end())
    return cached->second.buffer ? &cached->second : nullptr;
  IndexEntry& entry = mIndexBuffers[key];
  // The vertices the positions name, in order.
  const auto count = std::size_t(source.position.elements);
  if (!spendBufferBytes(triangleListLength(count, kind) * sizeof(std::int32_t), source.position.accessor))
    return nullptr;
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = std::uint32_t(i);
  convertIndices(entry.buffer, reinterpret_cast<const unsigned char*>(order.data()), count, kind,
                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
  if (!entry.buffer) return nullptr;
  // Known without a scan, since the order counts up from zero; count - 1 would wrap for an empty
  // one.
  entry.maxIndex = count > 0 ? std::uint32_t(count - 1) : 0;
  return &entry;
}

// Returns the cached buffer for a pair of position and normal accessors, making it on first use.
// As with the index buffers, an entry without a buffer records a failure and is not tried again.
GltfSceneBuilder::VertexEntry* GltfSceneBuilder::vertexBuffer(const VertexSource& source) {
  if (const auto cached = mVertexBuffers.find(source.key); cached != mVertexBuffers.end())
    return cached->second.buffer ? &cached->second : nullptr;
  VertexEntry& entry = mVertexBuffers[source.key];
  const bool hasNormals = source.normal.accessor >= 0;
  qzAttributes attributes;
  attributes.SetPositionChannels(source.position.channels);
  // Room for three normal channels is reserved even when the document has no normals, because
  // computeNormals fills them in later in this same buffer.
  attributes.SetNormalChannels(hasNormals ? source.normal.channels : 3);
  if (!spendBufferBytes(std::uint64_t(attributes.GetChannelQuantityByte()) * std::uint64_t(source.vertexCount),
                        source.position.accessor))
    return nullptr;
  qzPointer<qzVertexBuffer> buffer = new qzVertexBuffer(attributes, source.vertexCount);
  if (buffer->GetVertexQuantity() != source.vertexCount) return nullptr;
  std::byte* const data = buffer->getDataByte();
  const std::byte* const dataEnd = data + std::size_t(buffer->GetVertexSizeByte()) * std::size_t(source.vertexCount);
  auto fill = [&](const AttributeUse& use, int offset) {
    const tinygltf::Accessor& accessor = mModel.accessors[std::size_t(use.accessor)];
    // Sparse vertex data is not applied: its channels stay zero.
    if (accessor.sparse.isSparse || use.elements == 0) return;
    const unsigned char* begin = nullptr;
    const unsigned char* end = nullptr;
    if (!accessorBytes(accessor, begin, end)) return;
    // The elements the accessor names, and no byte of what follows them.
    const int stride = accessor.ByteStride(mModel.bufferViews[std::size_t(accessor.bufferView)]);
    const std::size_t element = std::size_t(componentSize(accessor.componentType)) * std::size_t(use.channels);
    // Ends the range right after the last usable element, where a full stride could run on into
    // data of other accessors. Four 12-byte elements at a stride of 24 end at 3 x 24 + 12 = 84.
    // The subtraction needs at least one element, which the early return above ensures.
    end = begin + std::size_t(use.elements - 1) * std::size_t(stride) + element;
    convertVertexComponents(begin, end, stride, data + offset, dataEnd, buffer->GetVertexSizeByte(),
                            accessor.componentType, use.channels);
  };
  fill(source.position, attributes.GetPositionOffsetByte());
  if (hasNormals) fill(source.normal, attributes.GetNormalOffsetByte());
  entry.buffer = buffer;
  entry.normalsPending = !hasNormals;
  return &entry;
}

// Takes bytes from the budget of the current build, or records an error and takes nothing. A
// request for exactly what is left succeeds. Only the first error is kept, so the message names
// the accessor that first went over.
bool GltfSceneBuilder::spendBufferBytes(std::uint64_t bytes, int accessorIndex) {
  if (bytes <= mBufferBytesLeft) {
    mBufferBytesLeft -= bytes;
    return true;
  }
  if (mError.empty())
    mError = "the glTF document asks for more index and vertex data than its buffers can hold (accessor " +
             std::to_string(accessorIndex) + ")";
  return false;
}

bool GltfSceneBuilder::usablePair(const IndexEntry& indices, const qzVertexBuffer& vertices) const {
  // An empty index buffer refers to no vertex and fits any vertices. Otherwise the largest index
  // decides: 9 fits 10 vertices and 10 does not.
  return indices.buffer->GetIndexQuantity() == 0 || indices.maxIndex < std::uint32_t(vertices.GetVertexQuantity());
}

// Wraps the two shared buffers in a temporary geometry, so that the update works on the vertex
// buffer the cache holds. The indices must have passed usablePair for these vertices.
void GltfSceneBuilder::computeNormals(qzVertexBuffer& vertices, qzIndexBuffer& indices) {
  qzPointer<qzGeometry> scratch = new qzGeometry(&vertices, &indices);
  scratch->UpdateMS(true, -2);
}

// Fills the two caches for a mesh and makes no geometry itself, so a mesh used by many nodes is
// converted once. A primitive that cannot be used is skipped, but an exhausted budget sets mError
// and ends the loop, and buildScene then gives up.
void GltfSceneBuilder::convertMesh(const tinygltf::Mesh& mesh) {
  for (const tinygltf::Primitive& primitive : mesh.primitives) {
    if (!mError.empty()) return;
    int kind = 0;
    if (!triangleKind(primitive.mode, kind)) continue;
    VertexSource source;
    if (!vertexSource(primitive, source)) continue;
    const IndexEntry* indices =
        primitive.indices >= 0 ? indexBuffer(primitive.indices, kind) : drawOrderBuffer(source, kind);
    if (!indices) continue;
    VertexEntry* vertices = vertexBuffer(source);
    if (!vertices) continue;
    // The normals of a shared buffer come from the first primitive whose
    // triangles stay inside it.
    if (vertices->normalsPending && usablePair(*indices, *vertices->buffer)) {
      computeNormals(*vertices->buffer, *indices->buffer);
      vertices->normalsPending = false;
    }
  }
}

void GltfSceneBuilder::convertMaterials() {
  // One slot for each glTF material, so that a primitive's material number indexes this list
  // directly. A material with fewer than three colour components keeps a null slot, and
  // addGeometries then sets no material state.
  mMaterialStates.resize(mModel.materials.size());
  for (std::size_t m = 0; m < mModel.materials.size(); ++m) {
    const std::vector<double>& color = mModel.materials[m].pbrMetallicRoughness.baseColorFactor;
    if (color.size() < 3) continue;
    qzPointer<qzMaterialState> state = new qzMaterialState();
    state->setDiffuse(Wm4::ColorRGB(float(color[0]), float(color[1]), float(color[2])));
    mMaterialStates[m] = state;
  }
}

// ------------------------------------------------------------------ nodes

qzPointer<qzNode> GltfSceneBuilder::makeNode(const tinygltf::Node& gltfNode) const {
  qzPointer<qzNode> node = new qzNode();
  qzGenericTransformation<float>& transform = node->editLocalTransform(true);
  node->SetName(gltfNode.name);
  // A full matrix takes precedence and returns early, so scale, rotation and translation are read
  // only for nodes without one.
  if (gltfNode.matrix.size() == 16) {
    // glTF keeps the columns one after the other.
    float entries[16];
    for (int i = 0; i < 16; ++i) entries[i] = float(gltfNode.matrix[std::size_t(i)]);
    transform.FromHomogeneousMatrix(Wm4::Matrix4<float>(entries, false), false);
    return node;
  }
  if (const std::vector<double>& s = gltfNode.scale; s.size() == 3) {
    // Equal factors use the uniform form, and a uniform scale of 1 is not set at all, which leaves
    // the transformation's scale untouched.
    if (s[0] == s[1] && s[1] == s[2]) {
      if (s[0] != 1.0) transform.SetUniformScale(float(s[0]));
    } else {
      transform.SetScale(Wm4::Vector3<float>(float(s[0]), float(s[1]), float(s[2])));
    }
  }
  if (const std::vector<double>& q = gltfNode.rotation; q.size() == 4) {
    // A quaternion that is not of unit length is taken for the rotation it
    // stands for; the matrix below is a rotation only for unit ones.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero quaternion has no direction to normalize and a non-finite length would spoil every
    // entry, so both leave the rotation unset. For (0, 0, 2, 2) the length is about 2.83, z and w
    // become 0.707, and the matrix is a quarter turn about z with first row 0, -1, 0.
    if (length > 0.0 && std::isfinite(length)) {
      const double x = q[0] / length, y = q[1] / length, z = q[2] / length, w = q[3] / length;
      const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                              {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                              {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
      bool identity = true;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          if (std::fabs(m[r][c] - (r == c ? 1.0 : 0.0)) >= 1e-6) identity = false;
      if (!identity) {
        Wm4::Matrix3<float> rotation;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) rotation(r, c) = float(m[r][c]);
        transform.SetRotate(rotation);
      }
    }
  }
  if (const std::vector<double>& t = gltfNode.translation; t.size() == 3) {
    const Wm4::Vector3<float> translate{float(t[0]), float(t[1]), float(t[2])};
    // The comparison is false for a zero vector and also when a component is NaN, so neither is
    // set as a translation.
    if (translate[0] * translate[0] + translate[1] * translate[1] + translate[2] * translate[2] > 0.0f)
      transform.SetTranslate(translate);
  }
  return node;
}

// Makes the geometries of one node from the cached buffers and converts nothing, so convertMesh
// must have run on the mesh before. Nodes that use the same mesh get geometries of their own over
// the same buffers.
void GltfSceneBuilder::addGeometries(const tinygltf::Node& gltfNode, std::vector<qzPointer<qzSpatial>>& children) {
  if (gltfNode.mesh < 0 || std::size_t(gltfNode.mesh) >= mModel.meshes.size()) return;
  const tinygltf::Mesh& mesh = mModel.meshes[std::size_t(gltfNode.mesh)];
  for (const tinygltf::Primitive& primitive : mesh.primitives) {
    int kind = 0;
    VertexSource source;
    if (!triangleKind(primitive.mode, kind) || !vertexSource(primitive, source)) continue;
    const auto indices = mIndexBuffers.find(indexKey(primitive, source, kind));
    const auto vertices = mVertexBuffers.find(source.key);
    // Repeats the pair check of convertMesh because both buffers may be valid alone and still not
    // fit together, as when indices up to 20 meet 10 vertices.
    if (indices == mIndexBuffers.end() || !indices->second.buffer || vertices == mVertexBuffers.end() ||
        !vertices->second.buffer || !usablePair(indices->second, *vertices->second.buffer))
      continue;
    qzPointer<qzGeometry> geometry = new qzGeometry(vertices->second.buffer, indices->second.buffer);
    geometry->SetName(mesh.name);
    if (primitive.material >= 0 && std::size_t(primitive.material) < mMaterialStates.size() &&
        mMaterialStates[std::size_t(primitive.material)])
      geometry->setMaterialState(mMaterialStates[std::size_t(primitive.material)], true);
    children.emplace_back(geometry.get());
  }
}

// Visits the nodes of a scene depth first with a stack of its own, so a deep document cannot
// exhaust the call stack. enter gets the node, its parent (-1 for a root) and its depth counted
// from 1, parents before their children, and ends the walk by returning false.
template <class Enter> bool GltfSceneBuilder::walkNodes(const tinygltf::Scene& scene, Enter&& enter) const {
  std::vector<bool> visited(mModel.nodes.size(), false);
  std::vector<std::pair<int, std::size_t>> open;  // node, next child
  // Rejects invalid numbers and nodes already visited. This ends cycles, and a node listed under
  // two parents is placed only under the one reached first.
  auto reachable = [&](int index) {
    return index >= 0 && std::size_t(index) < mModel.nodes.size() && !visited[std::size_t(index)];
  };
  for (const int root : scene.nodes) {
    if (!reachable(root)) continue;
    visited[std::size_t(root)] = true;
    if (!enter(root, -1, std::size_t(1))) return false;
    open.emplace_back(root, 0);
    while (!open.empty()) {
      // The pair is copied, not referenced, because emplace_back below may move the stack's
      // storage.
      const auto [index, next] = open.back();
      const std::vector<int>& children = mModel.nodes[std::size_t(index)].children;
      if (next == children.size()) {
        open.pop_back();
        continue;
      }
      ++open.back().second;
      const int child = children[next];
      if (!reachable(child)) continue;
      visited[std::size_t(child)] = true;
      // The stack holds the chain from the root to the parent at this point, so a root's child
      // gets depth 2.
      if (!enter(child, index, open.size() + 1)) return false;
      open.emplace_back(child, 0);
    }
  }
  return true;
}

// Walks the scene once to enforce the limits and to list its nodes in the order buildScene makes
// them. On failure mError tells the reason and order is not to be used.
bool GltfSceneBuilder::checkLimits(const tinygltf::Scene& scene, std::vector<Converted>& order) {
  // The primitives that can make a geometry, per mesh: each node that uses
  // the mesh makes that many.
  std::vector<std::uint64_t> meshGeometries(mModel.meshes.size(), 0);
  for (std::size_t m = 0; m < mModel.meshes.size(); ++m)
    for (const tinygltf::Primitive& primitive : mModel.meshes[m].primitives) {
      int kind = 0;
      // Adds 1 for a mode that makes triangles and 0 otherwise. Primitives that later prove
      // unusable are counted as well, so the total is an upper bound on the geometries made.
      meshGeometries[m] += triangleKind(primitive.mode, kind);
    }
  std::uint64_t geometries = 0;
  std::uint64_t instancing = 0;
  int roots = 0;
  std::vector<int> positionOf(mModel.nodes.size(), -1);
  order.clear();
  const bool walked = walkNodes(scene, [&](int index, int parent, std::size_t depth) {
    const tinygltf::Node& node = mModel.nodes[std::size_t(index)];
    if (depth > kMaxNodeDepth) {
      mError = "the glTF node hierarchy is deeper than " + std::to_string(kMaxNodeDepth) + " levels (node " +
               std::to_string(index) + ")";
      return false;
    }
    if (node.mesh >= 0 && std::size_t(node.mesh) < mModel.meshes.size() && meshGeometries[std::size_t(node.mesh)]) {
      geometries += meshGeometries[std::size_t(node.mesh)];
      ++instancing;
    }
    Converted entry;
    entry.node = index;
    entry.parent = parent < 0 ? -1 : positionOf[std::size_t(parent)];
    // Takes the next free child slot of the parent, or of the scene for a root. With roots 4 and
    // 7, and nodes 5 and 6 under 4, the order is 4, 5, 6, 7 with slots 0, 0, 1, 1. The parent's
    // nodeChildren ends up as its number of child nodes.
    entry.slot = entry.parent < 0 ? roots++ : order[std::size_t(entry.parent)].nodeChildren++;
    positionOf[std::size_t(index)] = int(order.size());
    order.push_back(entry);
    return true;
  });
  if (!walked) return false;
  // Counted whole before anything is made, so that the message tells what
  // the document asks for.
  if (geometries > kMaxGeometries) {
    mError = "the glTF scene places " + std::to_string(geometries) + " geometries (the triangle primitives of " +
             "the meshes of " + std::to_string(instancing) + " nodes, once for each node); at most " +
             std::to_string(kMaxGeometries) + " are loaded";
    order.clear();
    return false;
  }
  return true;
}

// Returns the finished scene, or null with mError set when a limit is broken. sceneIndex must be a
// valid index into the model's scenes.
qzPointer<qzScene> GltfSceneBuilder::buildScene(int sceneIndex) {
  mError.clear();
  const tinygltf::Scene& gltfScene = mModel.scenes[std::size_t(sceneIndex)];
  std::vector<Converted> order;
  if (!checkLimits(gltfScene, order)) return {};
  std::uint64_t documentBytes = 0;
  for (const tinygltf::Buffer& buffer : mModel.buffers) documentBytes += buffer.data.size();
  // The budget grows with the bytes the document really carries, so many accessors over the same
  // few bytes cannot ask for unlimited memory. It must be set before the first convertMesh, which
  // spends from it.
  mBufferBytesLeft = kBufferBytesAllowance + kBufferBytesPerDocumentByte * documentBytes;
  for (const tinygltf::Mesh& mesh : mModel.meshes) convertMesh(mesh);
  if (!mError.empty()) return {};
  convertMaterials();
  qzPointer<qzScene> scene = new qzScene();
  scene->SetName(gltfScene.name);
  // Each node is placed from the top down, with its child slots sized once:
  // its child nodes first, then its geometries, which go in while the node
  // has no parent yet. Placing a spatial marks its subtree and its ancestors,
  // so this order marks each geometry once and each node once per ancestor;
  // a node placed with its subtree already under it would mark every
  // geometry below it again.
  int roots = 0;
  for (const Converted& entry : order) roots += entry.parent < 0;
  scene->setNbChildren(roots);
  std::vector<qzPointer<qzNode>> made(order.size());
  std::vector<qzPointer<qzSpatial>> geometries;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Converted& entry = order[i];
    const tinygltf::Node& gltfNode = mModel.nodes[std::size_t(entry.node)];
    qzPointer<qzNode> node = makeNode(gltfNode);
    geometries.clear();
    addGeometries(gltfNode, geometries);
    node->setNbChildren(entry.nodeChildren + int(geometries.size()));
    // Geometries take the slots after the child nodes: with 2 child nodes and 3 geometries, slots
    // 0 and 1 stay free for the nodes and the geometries go into 2, 3 and 4.
    for (std::size_t g = 0; g < geometries.size(); ++g) node->setChild(entry.nodeChildren + int(g), geometries[g]);
    // The parent stands earlier in order than its children, so its entry in made is already filled
    // when it is read here.
    qzNode& parent = entry.parent < 0 ? *scene : *made[std::size_t(entry.parent)];
    parent.setChild(entry.slot, node);
    made[i] = node;
  }
  made.clear();
  scene->UpdateGS_Flags();
  scene->Clean_Flags();
  return scene;
}

} // namespace qz
