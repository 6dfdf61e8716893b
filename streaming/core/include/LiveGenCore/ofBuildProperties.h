#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofUnit.h>

#include <qzSceneGraph/qzStreamVersion.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <list>
#include <string>

namespace of {

/// The description of one streamed build, as the generation wrote it: one
/// JSON object whose top-level members are read on demand by the getters
/// (nothing cached, no key required; a missing or malformed value gives the
/// getter's default, the enumerations and the stream version with a WARNING
/// line). Boxes handed out are limited by a safety clamp box kept beside the
/// document (default +-3.4028235e37 on each axis), which the JSON
/// conversions leave alone and copies carry along.
///
/// A value type. Const calls only read and may run on several threads at
/// once while nobody changes the object.
class LIVEGENCORE_EXPORT ofBuildProperties {
public:
  enum CompressionMethod : int { CL_Raw = 0, CL_Zip = 1, CL_Lzma = 2, CL_Invalid = 3 };
  enum NormalFormat : int { NF_xyz32 = 0, NF_xy32 = 1, NF_xyz16 = 2, NF_xy16 = 3, NF_Invalid = 4 };

  ofBuildProperties();
  ofBuildProperties(const ofBuildProperties& other);
  ofBuildProperties& operator=(const ofBuildProperties& other);
  ~ofBuildProperties();

  /// An empty text: false and nothing changes. Otherwise true only when the
  /// text parses and holds an object; on false the map is empty.
  bool initFromJson(const std::string& json);
  void initFromMap(const qz::qzVariant::qzVariantMapImpl& map);
  /// Compact JSON replacing the text's content.
  bool toJson(std::string& json) const;
  void toVariantMap(qz::qzVariant::qzVariantMapImpl& map) const;
  const qz::qzVariant::qzVariantMapImpl& getAllProperties() const { return mProperties; }

  std::string getBuildId() const;
  std::string getProjectId() const;
  std::string getBuildVersion() const;
  std::string getBuildComment() const;
  std::string getProjectComment() const;
  std::string getRootPartName() const;
  std::string getGenerationDate() const;
  /// "0~" and 32 zeros when absent or empty.
  std::string getSourceModelMirrorVersion() const;

  CompressionMethod getCompressionMethod() const;
  NormalFormat getNormalFormat() const;
  ofUnit::Unit getBuildUnit() const;
  /// "major.minor", each read whole as an automatic-base integer of 32 bits;
  /// anything else gives the current output version and a WARNING.
  qz::qzStreamVersion getStreamVersion() const;
  std::list<std::string> getTags() const;

  /// False with the fallback box (centre 0, extents 1e15) unless the key
  /// holds six entries [xmin, xmax, ymin, ymax, zmin, zmax]. The clamp flag,
  /// when given, tells whether the safety clamp cut the box.
  bool getFullAABB(Wm4::Box3<float>& box, bool* clamped) const;
  bool getLimitAABB(Wm4::Box3<float>& box, bool* clamped) const;
  /// The input box intersected, axis by axis where they overlap, with the
  /// limit box; false with a copy of the input when there is no limit box.
  bool getClampedAABB(const Wm4::Box3<float>& input, Wm4::Box3<float>& output) const;

  /// The clamp box becomes the box of full edge `size` (in `unit`) centred at
  /// the origin, expressed in the build's unit and kept within
  /// +-3.4028235e37. A build without a known unit, or an unknown `unit`,
  /// keeps the clamp it had.
  void setSafetyClampAABB(const Wm4::Vector3<float>& size, ofUnit::Unit unit);

  static CompressionMethod CompressionMethodFromString(const std::string& text);
  static std::string CompressionMethodToString(CompressionMethod method);
  static NormalFormat NormalFormatFromString(const std::string& text);
  static std::string NormalFormatToString(NormalFormat format);

private:
  LIVEGENCORE_NO_EXPORT std::string getText(const char* key) const;
  LIVEGENCORE_NO_EXPORT bool getBox(const char* key, Wm4::Box3<float>& box, bool* clamped) const;

  qz::qzVariant::qzVariantMapImpl mProperties;
  float mSafetyClampMin[3];
  float mSafetyClampMax[3];
};

} // namespace of
