#pragma once

#include <qzSceneGraph/qzMetadataInterface.h>
#include <qzSystem/qzVariantMapImpl.h>

namespace qz {

/// Free key/value pairs attached to a scene object (metadata type id 3), and
/// the stream form of variants and variant maps that instance metadata,
/// annotations and annotation views share.
///
/// Variant record (little-endian): the type code (int32), then the payload:
/// INTEGER int32 below 6.12, int64 from 6.12; REAL a double; STRING a stream
/// string; BOOL one byte; VEC2D to VEC4D, MAT3D and MAT4D their doubles;
/// STRINGLIST and MAP from 6.8 and LIST from 6.12 a count and the elements
/// (map entries in key order, key then value), nothing in older streams;
/// the other codes (date-time and user data among them) nothing. Date-time
/// and user-data values therefore come back empty; writing or reading one
/// logs a WARNING naming its key.
///
/// Reading is bounded: counts are checked against the bytes left, and
/// containers nested deeper than kMaxNesting levels set the stream error.
/// Record after the metadata part: the value map. Equals does not compare
/// the values. Used by one thread at a time, like every scene object.
class QZSCENEGRAPH_EXPORT qzSemanticMetaData : public qzMetadataInterface {
public:
  using tMap = qzVariant::qzVariantMapImpl;
  static const qzRtti TYPE;
  /// The deepest nesting of maps and lists a stream may hold.
  static constexpr int kMaxNesting = 64;

  qzSemanticMetaData();
  ~qzSemanticMetaData() override;
  const qzRtti& GetType() const override;

  const tMap& get() const { return mValues; }
  tMap& edit() { return mValues; }
  tMap::const_iterator begin() const { return mValues.begin(); }
  tMap::const_iterator end() const { return mValues.end(); }
  /// Moves every entry in (multiInsertAndDestroy without forcing lists);
  /// the moved values are left empty in the argument.
  void addAndDestroy(tMap& values);
  void addAndDestroy(const std::string& key, qzVariant& value);
  void clear() { mValues.clear(); }

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// Assigns the whole map to the target.
  bool Clone(qzRttiInterface*& target) const override;

  static void SaveVariant(qzBaseStream& stream, const qzVariant& value);
  /// The value is replaced by what was read (empty on a stream error).
  static void LoadVariant(qzBaseStream& stream, qzVariant& value);
  /// Exactly the bytes SaveVariant writes at the stream's version.
  static int GetDiskUsedVariant(const qzBaseStream& stream, const qzVariant& value);
  static void SaveVariantMap(qzBaseStream& stream, const tMap& map);
  /// Inserts the entries read; the map is not emptied first and an existing
  /// key keeps its value.
  static void LoadVariantMap(qzBaseStream& stream, tMap& map);
  static int GetDiskUsedVariantMap(const qzBaseStream& stream, const tMap& map);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  tMap mValues;
};

} // namespace qz
