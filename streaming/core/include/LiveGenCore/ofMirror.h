#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
class qzMaterialState;
}

namespace of {

/// How source-model files are named in the mirror (512 sub-folders chosen by
/// the low 9 bits of the id, the file named by the rest), material-id name
/// prefixes, and the 15-byte material record of the build database.
///
/// Record: shininess (float32, little-endian), then ambient, diffuse and
/// specular red, green, blue, the specular level and alpha, one byte each:
/// the float product with 255 truncated toward zero (saturating through 64
/// bits, NaN as 0), of which the low 8 bits are kept (1.5 gives 126). Read
/// back as byte / 255.
///
/// Stateless; any thread. Id parses use the "C" locale with automatic base
/// (0x hexadecimal, a leading 0 octal).
class LIVEGENCORE_EXPORT ofMirror {
public:
  static const std::uint32_t sMirrorSubFolderCount; // 512
  static const std::uint32_t sMaterialByteASize;    // 15
  static const std::string sUtf8HighResMirrorFileExt; // "qub"
  static const std::string sUtf8SimplifDataFileExt;   // "bin"

  ofMirror() = default;
  ofMirror(const ofMirror&) = default;
  ofMirror& operator=(const ofMirror&) { return *this; }
  ofMirror& operator=(ofMirror&&) noexcept { return *this; }

  static std::uint32_t GetFolderIdFromSrcModelId(std::uint32_t id) { return id & 0x1FFu; }
  static std::uint32_t GetFileIdFromSrcModelId(std::uint32_t id) { return id >> 9; }
  /// fileId * 512 + folderId in 32-bit unsigned arithmetic.
  static std::uint32_t GetSrcModelIdFromParts(std::uint32_t fileId, std::uint32_t folderId) {
    return fileId * 512u + folderId;
  }

  /// "/<folder>/<file><suffix>.<extension>", however long suffix and
  /// extension are.
  static std::string GetMirrorFilePathUtf8(std::uint32_t srcModelId, const std::string& suffix,
                                           const std::string& extension);
  /// The id of ".../<folder>/<file>[anything]" ('/' or '\'), 0 on failure.
  static std::uint32_t GetSrcModelIdFromFilePath(const std::string& path);
  /// The last path component read whole as an id part (empty reads 0).
  static bool GetSrcModelIdPartFromFolder(const std::string& path, std::uint32_t& folderId);
  /// The leading digits of the last path component (none: false).
  static bool GetSrcModelIdPartFromFilename(const std::string& path, std::uint32_t& fileId);

  /// "<materialId>_<name>".
  static std::string PreFixNameWithMaterialId(const std::string& name, std::uint32_t materialId);
  /// False (id 0, rest empty) when the name holds no '_'; otherwise true with
  /// the text after the first '_' as the rest, the id written only when the
  /// text before it is a whole number of 32 bits.
  static bool ExtractMaterialIdFromName(const std::string& name, std::uint32_t& materialId, std::string& rest);

  /// Writes exactly 15 bytes.
  static void Material2Db(const qz::qzMaterialState& material, std::vector<std::uint8_t>& record);
  /// A record of another size than 15 resets the state to its defaults;
  /// emissive colour, material id and glow are never touched otherwise.
  static void Db2Material(qz::qzMaterialState& material, const std::vector<std::uint8_t>& record);
  /// The record of a default material.
  static std::vector<std::uint8_t> DbDefaultMaterial();
};

} // namespace of
