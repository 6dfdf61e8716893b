/*
 * Stores a map of named variants as metadata and defines how variants are written to, read from
 * and measured for a stream. save, load and diskUsed each branch on the type code and call
 * themselves for nested maps and lists; the three must agree on layout and version tests. The
 * public static functions wrap these helpers, and the object's own Load, Save and GetDiskUsed go
 * through the same code after the base record. A stream error set anywhere in a nested read stops
 * the enclosing loops.
 */
#include <qzSceneGraph/qzSemanticMetaData.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>

#include "../core/qzStreamFactory.h"

#include <climits>
#include <cstdint>

namespace qz {

const qzRtti qzSemanticMetaData::TYPE("qzCore.qzSemanticMetaData", &qzMetadataInterface::TYPE);

namespace {

using tMap = qzVariant::qzVariantMapImpl;
using tList = qzVariant::qzVariantListImpl;

// True for streams older than major.minor. The writer, the reader and the size count must test the
// same limits for a type, otherwise the reader loses its place in the stream.
bool below(const qzBaseStream& stream, int major, int minor) {
  return stream.GetVersion() < qzStreamVersion(major, minor);
}

// Number of doubles of the fixed-size array codes, 0 for the others.
int arrayLength(std::int32_t code) {
  switch (code) {
  case qzVariant::VEC2D: return 2;
  case qzVariant::VEC3D: return 3;
  case qzVariant::VEC4D: return 4;
  case qzVariant::MAT3D: return 9;
  case qzVariant::MAT4D: return 16;
  default: return 0;
  }
}

const char* describeKey(const std::string& key) { return key.empty() ? "(none)" : key.c_str(); }

void warnPayloadless(std::int32_t code, const std::string& key, const char* what) {
  qzLogObject(WARNING, "qzstream", qzLog::editPtr())
      << (code == qzVariant::DATETIME ? "date-time" : "user-data") << " value of key '" << describeKey(key)
      << "' " << what;
}

// Declared ahead because diskUsedMap and diskUsed call each other.
std::int64_t diskUsed(const qzBaseStream& stream, const qzVariant& value);

std::int64_t diskUsedMap(const qzBaseStream& stream, const tMap& map) {
  // The 4 is the entry count; each entry adds a 4-byte key length, the key text and its value. A
  // map holding only "ab" = true takes 4 + 4 + 2 + 5 = 15 bytes.
  std::int64_t size = 4;
  for (const auto& [key, value] : map) size += 4 + std::int64_t(key.size()) + diskUsed(stream, value);
  return size;
}

// Mirrors save() branch by branch, and the 4-byte type code is part of each result. A change to
// what save() writes needs the same change here.
std::int64_t diskUsed(const qzBaseStream& stream, const qzVariant& value) {
  const std::int32_t code = value.getType();
  if (const int n = arrayLength(code)) return 4 + 8 * n;
  switch (code) {
  case qzVariant::INTEGER: return below(stream, 6, 12) ? 8 : 12;
  case qzVariant::REAL: return 12;
  case qzVariant::STRING: return 8 + std::int64_t(value.getString().size());
  case qzVariant::BOOL: return 5;
  case qzVariant::STRINGLIST: {
    if (below(stream, 6, 8)) return 4;
    // Type code and count make 8 bytes, then each text has a 4-byte length: {"a", "bc"} gives 8 +
    // 5 + 6 = 19.
    std::int64_t size = 8;
    for (const std::string& text : value.getStringList()) size += 4 + std::int64_t(text.size());
    return size;
  }
  case qzVariant::MAP: return below(stream, 6, 8) ? 4 : 4 + diskUsedMap(stream, value.getMap());
  case qzVariant::LIST: {
    if (below(stream, 6, 12)) return 4;
    std::int64_t size = 8;
    for (const qzVariant& element : value.getList()) size += diskUsed(stream, element);
    return size;
  }
  default: return 4;
  }
}

void save(qzBaseStream& stream, const qzVariant& value, const std::string& key);

void saveMap(qzBaseStream& stream, const tMap& map) {
  stream.Write(std::int32_t(map.size()));
  for (const auto& [key, value] : map) {
    stream.Write(key);
    save(stream, value, key);
  }
}

void save(qzBaseStream& stream, const qzVariant& value, const std::string& key) {
  const std::int32_t code = value.getType();
  stream.Write(code);
  if (const int n = arrayLength(code)) {
    // Vectors and matrices share this path, so it relies on the variant keeping its n doubles in
    // one run behind this pointer, up to 16 for MAT4D.
    stream.Write(n, value.getVec4d());
    return;
  }
  switch (code) {
  case qzVariant::INTEGER:
    // Older streams hold 32-bit integers, so only the low 32 bits are kept: 4294967297 is written
    // as 1.
    if (below(stream, 6, 12))
      stream.Write(std::int32_t(std::uint32_t(std::uint64_t(value.toInteger()))));
    else
      stream.Write(std::int64_t(value.toInteger()));
    break;
  case qzVariant::REAL: stream.Write(value.toReal()); break;
  case qzVariant::STRING: stream.Write(value.getString()); break;
  case qzVariant::BOOL: stream.Write(value.toBool()); break;
  case qzVariant::STRINGLIST:
    // The type code is already out at this point; for an older stream it stands alone, without a
    // count.
    if (below(stream, 6, 8)) break;
    stream.Write(std::int32_t(value.getStringList().size()));
    for (const std::string& text : value.getStringList()) stream.Write(text);
    break;
  case qzVariant::MAP:
    if (!below(stream, 6, 8)) saveMap(stream, value.getMap());
    break;
  case qzVariant::LIST:
    if (below(stream, 6, 12)) break;
    stream.Write(std::int32_t(value.getList().size()));
    // List elements have no key of their own; they carry the key of the list so that a warning can
    // still name where the value sits.
    for (const qzVariant& element : value.getList()) save(stream, element, key);
    break;
  case qzVariant::DATETIME:
  case qzVariant::USERDATA:
    // Other programs read and write this format: the code stays alone.
    warnPayloadless(code, key, "is written without its payload and reads back empty");
    break;
  default: break;
  }
}

// Containers deeper than this come only from damaged or hostile streams;
// refusing them keeps the recursion of the reader bounded.
bool enterContainer(qzBaseStream& stream, int depth) {
  // Depth counts from 1, so a container at exactly kMaxNesting is still read and the next level
  // down is refused.
  if (depth <= qzSemanticMetaData::kMaxNesting) return true;
  // Reported only when no error is set yet, which keeps one refusal from producing a series of
  // messages.
  if (!stream.isStreamError())
    qzLogObject(WARNING, "qzstream", qzLog::editPtr())
        << "variant maps and lists nested deeper than " << qzSemanticMetaData::kMaxNesting
        << " levels at offset " << stream.GetBufferNext() << ": the stream is refused";
  // Setting the error is what ends the read: the loops over map entries and list elements test it
  // and stop.
  stream.setStreamError();
  return false;
}

void load(qzBaseStream& stream, qzVariant& value, int depth, const std::string& key);

// Adds to whatever the map already holds; nothing is cleared first. Nested maps come in with
// multiInsert true, the outermost map read by LoadVariantMap with false.
void loadMapEntries(qzBaseStream& stream, tMap& map, int depth, bool multiInsert) {
  std::int32_t count = 0;
  stream.Read(count);
  // An entry holds at least a key length and a type code.
  if (!stream.checkRemaining(count, 8, "variant map entries")) return;
  for (std::int32_t i = 0; i < count && !stream.isStreamError(); ++i) {
    std::string key;
    stream.Read(key);
    qzVariant value;
    load(stream, value, depth + 1, key);
    // The entry being read when the error arose is dropped, while entries inserted before it stay
    // in this map. For a nested map the enclosing load() then clears the whole value.
    if (stream.isStreamError()) return;
    if (multiInsert)
      map.multiInsertAndDestroy(key, value, false);
    else
      map.insert({key, std::move(value)});
  }
}

// Reads the type code, then the payload that save() writes for it. The value is built in a local
// and moved out at the end, so after a stream error the caller gets an empty variant and not a
// half-read one. An unknown code consumes nothing further and also gives an empty variant.
void load(qzBaseStream& stream, qzVariant& value, int depth, const std::string& key) {
  std::int32_t code = 0;
  stream.Read(code);
  qzVariant result;
  if (const int n = arrayLength(code)) {
    // 16 is the largest length arrayLength returns (MAT4D).
    double values[16] = {};
    stream.Read(n, values);
    result = qzVariant(values, std::size_t(n));
  } else {
    switch (code) {
    case qzVariant::INTEGER:
      if (below(stream, 6, 12)) {
        std::int32_t v = 0;
        stream.Read(v);
        // The 32-bit value is widened with its sign, so -1 stays -1.
        result = std::int64_t(v);
      } else {
        std::int64_t v = 0;
        stream.Read(v);
        result = v;
      }
      break;
    case qzVariant::REAL: {
      double v = 0.0;
      stream.Read(v);
      result = v;
      break;
    }
    case qzVariant::STRING: {
      std::string text;
      stream.Read(text);
      result = std::move(text);
      break;
    }
    case qzVariant::BOOL: {
      bool v = false;
      stream.Read(v);
      result = v;
      break;
    }
    // The writer leaves the counts of these out of older streams; the
    // reader follows the same version tests.
    case qzVariant::STRINGLIST: {
      // Set before the version test, so an older stream still yields a value of this type, only
      // empty.
      result.setType(qzVariant::STRINGLIST);
      if (below(stream, 6, 8)) break;
      std::int32_t count = 0;
      stream.Read(count);
      if (!stream.checkRemaining(count, 4, "variant string list")) break;
      auto& texts = result.editStringList();
      texts.resize(std::size_t(count));
      for (std::string& text : texts) stream.Read(text);
      break;
    }
    case qzVariant::MAP:
      result.setType(qzVariant::MAP);
      if (below(stream, 6, 8) || !enterContainer(stream, depth)) break;
      loadMapEntries(stream, result.editMap(), depth, true);
      break;
    case qzVariant::LIST: {
      result.setType(qzVariant::LIST);
      if (below(stream, 6, 12) || !enterContainer(stream, depth)) break;
      std::int32_t count = 0;
      stream.Read(count);
      // An element takes at least its 4-byte type code, which bounds the count before memory is
      // reserved for it.
      if (!stream.checkRemaining(count, 4, "variant list")) break;
      tList& list = result.editList();
      list.reserve(std::size_t(count));
      for (std::int32_t i = 0; i < count && !stream.isStreamError(); ++i) {
        qzVariant element;
        // One level deeper for each element; this is how lists inside lists reach the limit in
        // enterContainer.
        load(stream, element, depth + 1, key);
        list.push_back(std::move(element));
      }
      break;
    }
    case qzVariant::DATETIME:
    case qzVariant::USERDATA:
      if (!stream.isStreamError()) warnPayloadless(code, key, "has no payload in the stream: read back empty");
      break;
    default: break;
    }
  }
  if (stream.isStreamError()) result.clear();
  value = std::move(result);
}

// Sizes are summed in 64 bits; one that does not fit an int is reported as -1 instead of wrapping
// round.
int clampSize(std::int64_t size) { return size > INT_MAX ? -1 : int(size); }

} // namespace

qzSemanticMetaData::qzSemanticMetaData() : qzMetadataInterface(3) {}
qzSemanticMetaData::~qzSemanticMetaData() = default;
const qzRtti& qzSemanticMetaData::GetType() const { return TYPE; }

void qzSemanticMetaData::addAndDestroy(tMap& values) {
  for (auto& [key, value] : values) mValues.multiInsertAndDestroy(key, value, false);
}

void qzSemanticMetaData::addAndDestroy(const std::string& key, qzVariant& value) {
  mValues.multiInsertAndDestroy(key, value, false);
}

void qzSemanticMetaData::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  LoadVariantMap(stream, mValues);
}

void qzSemanticMetaData::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  SaveVariantMap(stream, mValues);
}

int qzSemanticMetaData::GetDiskUsed(const qzBaseStream& stream) const {
  return clampSize(std::int64_t(qzMetadataInterface::GetDiskUsed(stream)) + diskUsedMap(stream, mValues));
}

bool qzSemanticMetaData::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzSemanticMetaData();
  if (!qzMetadataInterface::Clone(target)) return false;
  auto* other = static_cast<qzSemanticMetaData*>(target);
  // Replaces the target's values and does not merge them; cloning onto the object itself leaves
  // the map alone.
  if (other != this) other->mValues = mValues;
  return true;
}

// The empty key makes a warning about this value show "(none)" as its name.
void qzSemanticMetaData::SaveVariant(qzBaseStream& stream, const qzVariant& value) { save(stream, value, {}); }

// A lone variant is level 1, so a list passed here has its elements read at level 2.
void qzSemanticMetaData::LoadVariant(qzBaseStream& stream, qzVariant& value) { load(stream, value, 1, {}); }

int qzSemanticMetaData::GetDiskUsedVariant(const qzBaseStream& stream, const qzVariant& value) {
  return clampSize(diskUsed(stream, value));
}

void qzSemanticMetaData::SaveVariantMap(qzBaseStream& stream, const tMap& map) { saveMap(stream, map); }

// The map itself counts as level 1 although it does not pass through enterContainer; its values
// are loaded at level 2.
void qzSemanticMetaData::LoadVariantMap(qzBaseStream& stream, tMap& map) { loadMapEntries(stream, map, 1, false); }

int qzSemanticMetaData::GetDiskUsedVariantMap(const qzBaseStream& stream, const tMap& map) {
  return clampSize(diskUsedMap(stream, map));
}

qzRttiInterface* qzSemanticMetaData::Factory(qzBaseStream& stream) { return loadFromStream<qzSemanticMetaData>(stream); }
void qzSemanticMetaData::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzSemanticMetaData::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
