/*
 * Converts between source model ids and mirror file paths, and between materials and their 15-byte
 * database records. A path is built from a folder number and a file number derived from the id;
 * the way back parses both numbers and joins them again. Material2Db and Db2Material share one
 * byte layout, so a change to one has to be made in the other.
 */
#include <LiveGenCore/ofMirror.h>

#include <LiveGenCore/ofNumberParse.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstring>
#include <string_view>

namespace of {

const std::uint32_t ofMirror::sMirrorSubFolderCount = 512;
const std::uint32_t ofMirror::sMaterialByteASize = 15;
const std::string ofMirror::sUtf8HighResMirrorFileExt = "qub";
const std::string ofMirror::sUtf8SimplifDataFileExt = "bin";

namespace {

std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Empty text passes as 0, because parseAutoBase answers 0 for it when the range includes 0. On
// failure out keeps its value.
bool parseU32(std::string_view text, std::uint32_t& out) {
  const auto value = impl::parseAutoBase(text, 0, 0xFFFFFFFFll);
  if (!value) return false;
  out = std::uint32_t(*value);
  return true;
}

// Maps 0.0 to 0 and 1.0 to 255; components are expected within that range.
std::uint8_t toByte(float component) { return std::uint8_t(impl::truncSaturating(component * 255.0f)); }

float fromByte(std::uint8_t byte) { return float(byte) / 255.0f; }

} // namespace

// Folder 3, file 12, suffix "_a" and extension "qub" give "/3/12_a.qub". The leading slash lets
// the result be appended to a root folder.
std::string ofMirror::GetMirrorFilePathUtf8(std::uint32_t srcModelId, const std::string& suffix,
                                            const std::string& extension) {
  std::string path = "/";
  path += std::to_string(GetFolderIdFromSrcModelId(srcModelId));
  path += '/';
  path += std::to_string(GetFileIdFromSrcModelId(srcModelId));
  path += suffix;
  path += '.';
  path += extension;
  return path;
}

// Answers 0 for a path that cannot be parsed, so callers have to treat 0 as no id. In
// "/3/12_a.qub" the last slash separates folder 3 from file 12.
std::uint32_t ofMirror::GetSrcModelIdFromFilePath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return 0;
  std::uint32_t folderId = 0;
  std::uint32_t fileId = 0;
  if (!GetSrcModelIdPartFromFolder(path.substr(0, slash), folderId)) return 0;
  if (!GetSrcModelIdPartFromFilename(path.substr(slash + 1), fileId)) return 0;
  return GetSrcModelIdFromParts(fileId, folderId);
}

bool ofMirror::GetSrcModelIdPartFromFolder(const std::string& path, std::uint32_t& folderId) {
  return parseU32(lastComponent(path), folderId);
}

// Takes the leading decimal digits and ignores the rest, which is how a suffix and an extension
// are passed over. A name that starts with anything but a digit fails.
bool ofMirror::GetSrcModelIdPartFromFilename(const std::string& path, std::uint32_t& fileId) {
  const std::string_view name = lastComponent(path);
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits == 0) return false;
  return parseU32(name.substr(0, digits), fileId);
}

std::string ofMirror::PreFixNameWithMaterialId(const std::string& name, std::uint32_t materialId) {
  return std::to_string(materialId) + "_" + name;
}

// Splits at the first underscore, so the rest may hold more of them: "12_old_wall" gives 12 and
// "old_wall".
bool ofMirror::ExtractMaterialIdFromName(const std::string& name, std::uint32_t& materialId, std::string& rest) {
  const std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) {
    materialId = 0;
    rest.clear();
    return false;
  }
  parseU32(std::string_view(name).substr(0, underscore), materialId);
  rest = name.substr(underscore + 1);
  return true;
}

// Record layout: shininess as a float in bytes 0 to 3, ambient in 4 to 6, diffuse in 7 to 9,
// specular in 10 to 12, then specular level and alpha.
void ofMirror::Material2Db(const qz::qzMaterialState& material, std::vector<std::uint8_t>& record) {
  record.assign(sMaterialByteASize, 0);
  const float shininess = material.getShininess();
  std::memcpy(record.data(), &shininess, 4); // little-endian host
  const Wm4::ColorRGB* colours[] = {&material.getAmbient(), &material.getDiffuse(), &material.getSpecular()};
  std::size_t at = 4;
  for (const Wm4::ColorRGB* colour : colours)
    for (int c = 0; c < 3; ++c) record[at++] = toByte((*colour)[c]);
  record[13] = toByte(material.getSpecularLevel());
  record[14] = toByte(material.getAlpha());
}

void ofMirror::Db2Material(qz::qzMaterialState& material, const std::vector<std::uint8_t>& record) {
  // The exact size is required before any byte is read; any other record, an empty one included,
  // yields the default material.
  if (record.size() != sMaterialByteASize) {
    material.setToDefault();
    return;
  }
  float shininess = 0.0f;
  std::memcpy(&shininess, record.data(), 4);
  material.setShininess(shininess);
  auto colourAt = [&](std::size_t at) {
    return Wm4::ColorRGB(fromByte(record[at]), fromByte(record[at + 1]), fromByte(record[at + 2]));
  };
  material.setAmbient(colourAt(4));
  material.setDiffuse(colourAt(7));
  material.setSpecular(colourAt(10));
  material.setSpecularLevel(fromByte(record[13]));
  material.setAlpha(fromByte(record[14]));
}

std::vector<std::uint8_t> ofMirror::DbDefaultMaterial() {
  const qz::qzPointer<qz::qzMaterialState> material(new qz::qzMaterialState());
  std::vector<std::uint8_t> record;
  Material2Db(*material, record);
  return record;
}

} // namespace of
