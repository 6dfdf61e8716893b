// ISO 10303-21 clear-text encoding: the exchange structure's header and
// footer sections, entity instance lines, and the encoding of the values
// (clause 6: strings with \X2\ and \X4\ hexadecimal groups, reals, lists,
// enumerations, typed parameters, "$" for an absent optional attribute and
// "*" for an attribute that a subtype derives).

#include <qzMeshDrivers/Part21Writer.h>
#include <qzMeshDrivers/qzMeshDriversVersion.h>

#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <utf8.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qz::step {

namespace {

// Builds each exchange-structure line in memory and hands it to the output device as a whole. The
// order of calls is beginWritePart21, then generateEntityId and writeEntity for each instance,
// then endWritePart21. An entity goes from a schema lookup through writeValue, which appends the
// encoded attributes to the shared mLine buffer, to writeRawStr. Ids may be referenced before
// their entity is written, and the footer is refused while a generated id has no line. The first
// failure sets mWriteError, after which entities and footer are refused until the next begin.
const char kLineEnd[] = "\r\n";

void logCritical(const char* text) { qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << text; }

} // namespace

Part21WriterUserData::Part21WriterUserData() : mType(Undefined), mRef(0) {}
// The item name is passed without its dots; writeValue adds them, so METRE is written as .METRE.
Part21WriterUserData::Part21WriterUserData(const std::string& enumValue)
    : mType(Enumeration), mRef(0), mEnumValue(enumValue) {}
// Meant for kinds that need no payload, such as IdentifierDot. A Reference made this way carries
// id 0, which the writer rejects.
Part21WriterUserData::Part21WriterUserData(Type type) : mType(type), mRef(0) {}
Part21WriterUserData::Part21WriterUserData(std::uint64_t id) : mType(Reference), mRef(id) {}
Part21WriterUserData::Part21WriterUserData(const Part21WriterUserData& other) = default;
Part21WriterUserData& Part21WriterUserData::operator=(const Part21WriterUserData& other) = default;
Part21WriterUserData::~Part21WriterUserData() = default;

// Returns a new heap object to which this class keeps no pointer, so releasing it is up to the
// caller.
qzVariant::UserDataInterface* Part21WriterUserData::createCopy() const { return new Part21WriterUserData(*this); }

// The cast yields null both for a null argument and for user data of another class, so either
// compares as unequal instead of failing.
bool Part21WriterUserData::isEqualTo(const UserDataInterface* other) const {
  const auto* data = dynamic_cast<const Part21WriterUserData*>(other);
  return data != nullptr && *this == *data;
}

bool Part21WriterUserData::operator==(const Part21WriterUserData& other) const {
  return mType == other.mType && mRef == other.mRef && mEnumValue == other.mEnumValue;
}

Part21Writer::Part21Writer() = default;
Part21Writer::Part21Writer(const Part21Writer& other) = default;
Part21Writer& Part21Writer::operator=(const Part21Writer& other) = default;
Part21Writer::~Part21Writer() = default;

// Ids restart at 1, which leaves 0 free to mean "no entity". The definition cache is dropped as
// well, because the next run may bring another schema and cached attribute lists would then be
// wrong.
void Part21Writer::clearPart21Writer() {
  mDevice = nullptr;
  mSchema = nullptr;
  mNextEntityId = 1;
  mStreamedIds.clear();
  mDefinitionCache.clear();
  mWriteError = false;
}

// Returns false so that callers can set the error and leave in one statement. The flag stays set
// until clearPart21Writer runs.
bool Part21Writer::fail() {
  mWriteError = true;
  return false;
}

// Resets all state first, so a writer can be used again after a failed or finished run. If an
// argument is missing, the device and schema stay null and the writer is left in the error state.
bool Part21Writer::beginWritePart21(const std::string& fileNameUtf8, const express::ExpressSchema* schema,
                                    qzIoDevice* device) {
  clearPart21Writer();
  if (device == nullptr || schema == nullptr) {
    logCritical("Missing output device or schema");
    return fail();
  }
  mDevice = device;
  mSchema = schema;
  const std::string time = qzSystemUtils::GetCurrentTimeAsString("%FT%T", true);
  // A name that is not UTF-8 is logged by the encoder and kept as far as
  // it went.
  std::string name;
  Utf8ToPart21Encoding(fileNameUtf8, name);
  std::string header;
  header += "ISO-10303-21;";
  header += kLineEnd;
  header += "HEADER;";
  header += kLineEnd;
  header += "FILE_DESCRIPTION(('No description'), '2;1');";
  header += kLineEnd;
  header += "FILE_NAME('" + name + "','" + time + "',(''),(''),'QUORZEL Part21 Writer v" +
            qzMeshDrivers::Version::GetDescStringMajorMinorReleaseRevisionDate() + "','QUORZEL','');";
  header += kLineEnd;
  header += "FILE_SCHEMA(('AUTOMOTIVE_DESIGN','AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF',"
            "'AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 }'));";
  header += kLineEnd;
  header += "ENDSEC;";
  header += kLineEnd;
  header += kLineEnd;
  header += "DATA;";
  header += kLineEnd;
  if (!writeRawStr(header)) {
    logCritical("Fail to write header");
    return fail();
  }
  // The byte count alone is not enough: the device can accept all the bytes and still report a bad
  // state, so both are tested before entities are let through.
  if (!mDevice->good()) {
    logCritical("Output devise is not good");
    return fail();
  }
  return true;
}

// Only reserves the number. The id can be used in references at once, but a writeEntity call has
// to follow for it or endWritePart21 fails.
Part21WriterUserData Part21Writer::generateEntityId() { return Part21WriterUserData(mNextEntityId++); }

bool Part21Writer::writeEntity(const std::string& entityName, const qzVariant::qzVariantMapImpl& values,
                               const Part21WriterUserData& id) {
  return writeEntity(tEntityNames{entityName}, values, id);
}

bool Part21Writer::writeEntity(std::initializer_list<std::string> entityNames,
                               const qzVariant::qzVariantMapImpl& values, const Part21WriterUserData& id) {
  return writeEntity(tEntityNames(entityNames), values, id);
}

// Asks the schema once per combination of names and keeps the answer, since a scene repeats the
// same few entities many times. A failed lookup returns null and is not cached.
const express::ExpressSchema::tAttributeMap* Part21Writer::getEntityDefinition(const tEntityNames& entityNames) {
  const auto cached = mDefinitionCache.find(entityNames);
  if (cached != mDefinitionCache.end()) return &cached->second;
  express::ExpressSchema::tAttributeMap definition;
  if (!mSchema->getAttributeList(entityNames, definition)) return nullptr;
  return &mDefinitionCache.emplace(entityNames, std::move(definition)).first->second;
}

// Appends one complete instance line or fails. Values are looked up by attribute name, so their
// order in the map does not matter, and an attribute name occurring in two parts of a complex
// entity gets the same value in both. A key that matches no attribute is ignored without a
// message.
bool Part21Writer::writeEntity(const tEntityNames& entityNames, const qzVariant::qzVariantMapImpl& values,
                               const Part21WriterUserData& id) {
  if (mWriteError) return false;
  if (mDevice == nullptr || mSchema == nullptr) {
    logCritical("Missing output device or schema");
    return fail();
  }
  const express::ExpressSchema::tAttributeMap* definition = getEntityDefinition(entityNames);
  // A definition with fewer parts than the names requested cannot describe the whole instance, so
  // it is refused before an id is used up.
  if (definition == nullptr || definition->size() < entityNames.size()) return fail();
  // The id must come from generateEntityId of the current run. With ids 1 to 3 handed out
  // mNextEntityId is 4, so 0 and 4 are both refused.
  if (id.getType() != Part21WriterUserData::Reference || id.getRef() == 0 || id.getRef() >= mNextEntityId) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Invalid entity id " << id.getRef();
    return fail();
  }
  // The insertion doubles as the test: it reports false for an id that already has a line, and two
  // lines with one id would make references to it ambiguous.
  if (!mStreamedIds.insert(id.getRef()).second) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Entity " << id.getRef() << " was already streamed";
    return fail();
  }

  // From here on the text gathers in mLine and reaches the device only at the end, so a bad
  // attribute value leaves no half-written instance in the output.
  mLine.clear();
  writeReference(id.getRef());
  mLine += '=';
  // Two or more parts need the complex form, with an extra pair of parentheses around the parts,
  // as in #7=(A(...)B(...)); where a single part gives #7=A(...);
  const bool complex = definition->size() >= 2;
  if (complex) mLine += '(';
  for (const auto& [entity, attributes] : *definition) {
    if (!writeUtf8Str(entity)) return fail();
    mLine += '(';
    bool first = true;
    for (const express::Attribute& attribute : attributes) {
      // An omitted attribute takes no place in the list, not even a comma; this is why the
      // separator depends on "first" and not on the position in the loop.
      if (attribute.mOmitted) continue;
      if (!first) mLine += ',';
      first = false;
      // Tested before the lookup, so a value supplied for a derived attribute is not used.
      if (attribute.mDerivedBySubtype) {
        mLine += '*';
        continue;
      }
      const auto value = values.find(attribute.mName);
      if (value != values.end()) {
        if (!writeValue(value->second)) return fail();
      } else if (attribute.mOptional) {
        mLine += '$';
      } else {
        qzLogObject line(CRITICAL, nullptr, qzLog::editPtr());
        line << "Missing value for attribute '" << attribute.mName << "' while writing entity '[";
        for (std::size_t i = 0; i < entityNames.size(); ++i) line << (i ? ", " : "") << entityNames[i];
        line << "]'";
        return fail();
      }
    }
    mLine += ')';
  }
  if (complex) mLine += ')';
  mLine += ';';
  mLine += kLineEnd;
  // fail() returns false, so a short write both sets the error flag and gives false as the result.
  return writeRawStr(mLine) || fail();
}

bool Part21Writer::endWritePart21() {
  if (mWriteError) return false;
  if (mDevice == nullptr || mSchema == nullptr) {
    logCritical("Missing output device or schema");
    return fail();
  }
  // Streamed ids are distinct and below mNextEntityId, so comparing counts is enough to prove that
  // none is left over. After three generated ids the next one is 4, and 3 + 1 matches only if all
  // three were written. References to reserved ids are thereby known to resolve.
  if (mStreamedIds.size() + 1 != mNextEntityId) {
    logCritical("Entities were not streamed");
    return fail();
  }
  if (!writeRawStr(std::string("ENDSEC;") + kLineEnd + "END-ISO-10303-21;" + kLineEnd)) {
    logCritical("Fail to write footer");
    return fail();
  }
  if (!mDevice->good()) {
    logCritical("Output devise is not good");
    return fail();
  }
  return true;
}

void Part21Writer::writeReference(std::uint64_t id) {
  const int length = std::snprintf(mFormatBuffer.data(), mFormatBuffer.size(), "#%llu",
                                   static_cast<unsigned long long>(id));
  mLine.append(mFormatBuffer.data(), static_cast<std::size_t>(length));
}

// Appends the encoded value to mLine. On false the line may hold a partial value, so the caller
// has to give up the whole entity. A type without a case, such as UNKNOWN, fails; an absent value
// is expressed by leaving its key out of the map.
bool Part21Writer::writeValue(const qzVariant& value) {
  switch (value.getType()) {
  case qzVariant::INTEGER: {
    const int length = std::snprintf(mFormatBuffer.data(), mFormatBuffer.size(), "%lli",
                                     static_cast<long long>(value.toInteger()));
    mLine.append(mFormatBuffer.data(), static_cast<std::size_t>(length));
    return true;
  }
  case qzVariant::REAL:
    writeDouble(value.toReal());
    return true;
  case qzVariant::STRING:
    mLine += '\'';
    // The encoder doubles quotes, so the text cannot end the literal early: it's becomes 'it''s'.
    if (!writeUtf8Str(value.getString())) return false;
    mLine += '\'';
    return true;
  case qzVariant::BOOL:
    mLine += value.toBool() ? '1' : '0';
    return true;
  case qzVariant::VEC2D:
  case qzVariant::VEC3D:
  case qzVariant::VEC4D: {
    // Relies on the three vector types having consecutive enumerators: VEC2D gives 0 + 2
    // components and VEC4D gives 2 + 2.
    const int count = value.getType() - qzVariant::VEC2D + 2;
    const double* components = value.getVec4d();
    mLine += '(';
    for (int i = 0; i < count; ++i) {
      if (i) mLine += ',';
      writeDouble(components[i]);
    }
    mLine += ')';
    return true;
  }
  case qzVariant::LIST: {
    mLine += '(';
    bool first = true;
    for (const qzVariant& element : value.getList()) {
      if (!first) mLine += ',';
      first = false;
      // Recursion keeps nested lists nested, so a list of two lists comes out as ((1,2),(3)).
      if (!writeValue(element)) return false;
    }
    mLine += ')';
    return true;
  }
  case qzVariant::USERDATA: {
    const auto* data = dynamic_cast<const Part21WriterUserData*>(value.getUserData());
    if (data == nullptr) {
      logCritical("Invalid user data");
      return false;
    }
    switch (data->getType()) {
    case Part21WriterUserData::Reference:
      // Only checks that the id was handed out, not that its entity is already written, because
      // forward references are allowed.
      if (data->getRef() == 0 || data->getRef() >= mNextEntityId) {
        qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Invalid ref " << data->getRef() << " in value";
        return false;
      }
      writeReference(data->getRef());
      return true;
    case Part21WriterUserData::Enumeration:
      mLine += '.';
      mLine += data->getEnumValue();
      mLine += '.';
      return true;
    case Part21WriterUserData::IdentifierDot:
      mLine += "IDENTIFIER('.')";
      return true;
    default:
      return false;
    }
  }
  default:
    return false;
  }
}

// Finite values take the exact decimal form of the double, as "%.99G" in
// the "C" locale prints it: every digit up to the last non-zero one, no
// decimal point for an integral value, an exponent below 1e-4 or from 1e99.
void Part21Writer::writeDouble(double value) {
  if (std::isnan(value)) {
    mLine += "nan";
    return;
  }
  int precision = 99;
  if (std::isinf(value)) {
    // There is no literal for infinity, so the largest finite double of the same sign stands in.
    // Six digits are enough for it: 1.79769E+308.
    value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    precision = 6;
  }
  char* const begin = mFormatBuffer.data();
  const std::to_chars_result written =
      std::to_chars(begin, begin + mFormatBuffer.size(), value, std::chars_format::general, precision);
  // to_chars writes a lower-case exponent mark, while the format needs a capital E.
  for (char* c = begin; c != written.ptr; ++c) {
    if (*c == 'e') *c = 'E';
  }
  mLine.append(begin, written.ptr);
}

// mEncoded is a scratch buffer reused between calls; mLine is extended only once the whole text
// has been encoded.
bool Part21Writer::writeUtf8Str(const std::string& text) {
  if (!Utf8ToPart21Encoding(text, mEncoded)) return false;
  mLine += mEncoded;
  return true;
}

bool Part21Writer::writeRawStr(const std::string& bytes) {
  if (bytes.empty()) return true;
  return mDevice->writeBytes(bytes.data(), bytes.size()) == bytes.size();
}

// Clears out before reading, so text and out must be different strings. On malformed UTF-8 it
// returns false with out holding what was encoded before the bad sequence.
bool Part21Writer::Utf8ToPart21Encoding(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  char group[24];
  try {
    for (auto it = text.begin(); it != text.end();) {
      const std::uint32_t code = utf8::next(it, text.end());
      if (code == '\'' || code == '\\') {
        out += static_cast<char>(code);
        out += static_cast<char>(code);
      } else if (code >= 32 && code <= 126) {
        out += static_cast<char>(code);
      } else if (code >= 0x10000) {
        out.append(group, static_cast<std::size_t>(std::snprintf(group, sizeof group, "\\X4\\%08X\\X0\\", code)));
      } else {
        out.append(group, static_cast<std::size_t>(std::snprintf(group, sizeof group, "\\X2\\%04X\\X0\\", code)));
      }
    }
  } catch (const utf8::exception& error) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Utf8ToPart21Encoding, exception " << error.what();
    return false;
  } catch (...) {
    logCritical("Utf8ToPart21Encoding, unknown exception");
    return false;
  }
  return true;
}

} // namespace qz::step
