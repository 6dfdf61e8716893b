#pragma once

#include <qzMeshDrivers/ExpressSchema.h>
#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSystem/qzVariant.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;
}

namespace qz::step {

/// The values of an ISO 10303-21 instance that no variant type carries: a
/// reference to another instance (#id), an enumeration item (.ITEM.) and
/// the typed identifier IDENTIFIER('.'). Held by USERDATA variants, which
/// copy it with createCopy. A plain value.
class QZMESHDRIVERS_EXPORT Part21WriterUserData : public qzVariant::UserDataInterface {
public:
  enum Type : std::int32_t { Undefined = 0, Reference = 1, Enumeration = 2, IdentifierDot = 3 };

  Part21WriterUserData();
  /// An enumeration item, written between dots as it is (no encoding).
  explicit Part21WriterUserData(const std::string& enumValue);
  explicit Part21WriterUserData(Type type);
  /// A reference to instance id.
  explicit Part21WriterUserData(std::uint64_t id);
  Part21WriterUserData(const Part21WriterUserData& other);
  Part21WriterUserData& operator=(const Part21WriterUserData& other);
  ~Part21WriterUserData() override;

  /// A new heap copy, owned by the caller.
  UserDataInterface* createCopy() const override;
  /// False unless other is a Part21WriterUserData equal to this one.
  bool isEqualTo(const UserDataInterface* other) const override;

  Type getType() const { return mType; }
  std::uint64_t getRef() const { return mRef; }
  const std::string& getEnumValue() const { return mEnumValue; }

  bool operator==(const Part21WriterUserData& other) const;

private:
  Type mType;
  std::uint64_t mRef;
  std::string mEnumValue;
};

/// Writes an ISO 10303-21 exchange structure (clear-text encoding) for the
/// AP242 schema to a byte device: the header, one line per entity instance
/// with its attributes in the order the EXPRESS schema gives, the footer.
/// Lines end in CR LF.
///
/// Calls: beginWritePart21; then generateEntityId and writeEntity in any
/// order (an instance may refer to ids whose instance comes later);
/// endWritePart21, which fails unless every generated id was written. The
/// writer neither owns, closes nor flushes the device or the schema, which
/// must outlive the file.
///
/// Failures answer false after a CRITICAL log line (none for an instance
/// that the schema cannot list) and set a sticky error flag (isWriteError),
/// after which writeEntity and endWritePart21 answer false at once; only
/// beginWritePart21 clears it. Bytes already written stay on the device.
/// One thread at a time.
class QZMESHDRIVERS_EXPORT Part21Writer {
public:
  using tEntityNames = std::vector<std::string>;

  Part21Writer();
  /// Copies every member, the device and schema pointers included.
  Part21Writer(const Part21Writer& other);
  Part21Writer& operator=(const Part21Writer& other);
  ~Part21Writer();

  /// Starts a new file whatever the state: ids restart at 1. fileNameUtf8
  /// goes into FILE_NAME; the time is the local time of the call.
  bool beginWritePart21(const std::string& fileNameUtf8, const express::ExpressSchema* schema,
                        qzIoDevice* device);
  /// A Reference to the next id (from 1 up); checks nothing.
  Part21WriterUserData generateEntityId();

  /// One instance: the entity names spelled as in the schema (several for
  /// a complex instance), the values by attribute name, and a generated id
  /// not written before. An absent optional attribute is written "$", an
  /// absent mandatory one fails; one value serves every partial entity
  /// that has an attribute of that name.
  bool writeEntity(const std::string& entityName, const qzVariant::qzVariantMapImpl& values,
                   const Part21WriterUserData& id);
  bool writeEntity(std::initializer_list<std::string> entityNames, const qzVariant::qzVariantMapImpl& values,
                   const Part21WriterUserData& id);
  bool writeEntity(const tEntityNames& entityNames, const qzVariant::qzVariantMapImpl& values,
                   const Part21WriterUserData& id);

  /// Writes the footer, once every generated id has its instance.
  bool endWritePart21();
  bool isWriteError() const { return mWriteError; }

private:
  QZMESHDRIVERS_NO_EXPORT void clearPart21Writer();
  QZMESHDRIVERS_NO_EXPORT const express::ExpressSchema::tAttributeMap* getEntityDefinition(
      const tEntityNames& entityNames);
  /// The value's text appended to the line being built; false for a value
  /// that has no Part 21 form.
  QZMESHDRIVERS_NO_EXPORT bool writeValue(const qzVariant& value);
  QZMESHDRIVERS_NO_EXPORT void writeReference(std::uint64_t id);
  QZMESHDRIVERS_NO_EXPORT void writeDouble(double value);
  QZMESHDRIVERS_NO_EXPORT bool writeUtf8Str(const std::string& text);
  /// Writes bytes to the device as they are; true when all were written.
  QZMESHDRIVERS_NO_EXPORT bool writeRawStr(const std::string& bytes);
  QZMESHDRIVERS_NO_EXPORT bool fail();
  /// The content of a Part 21 string for UTF-8 text: apostrophes and
  /// reverse solidi doubled, other characters outside 32..126 as \X2\ or
  /// \X4\ groups. False, after a CRITICAL line, at invalid UTF-8; out then
  /// holds what came before it.
  QZMESHDRIVERS_NO_EXPORT static bool Utf8ToPart21Encoding(const std::string& text, std::string& out);

  std::set<std::uint64_t> mStreamedIds;
  std::map<tEntityNames, express::ExpressSchema::tAttributeMap> mDefinitionCache;
  /// The text of one number being formatted.
  std::array<char, 256> mFormatBuffer{};
  const express::ExpressSchema* mSchema = nullptr;
  qzIoDevice* mDevice = nullptr;
  std::uint64_t mNextEntityId = 1;
  bool mWriteError = false;
  /// The instance line being built: it reaches the device whole.
  std::string mLine;
  std::string mEncoded;
};

} // namespace qz::step
