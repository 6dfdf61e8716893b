/*
 * Chooses a file format, mainly from content for import and from the extension alone for export,
 * and gives formats a readable name. Import tests signatures and text markers first, then weaker
 * byte patterns that count only together with a matching extension. Both directions return eDetect
 * when nothing fits.
 */
#include "FbxFileFormat.h"

#include "FbxRecordReader.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace fbxsdk_impl {
namespace {

std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: v1.2/scene has no extension, while
  // v1.2/Scene.FBX gives fbx.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot + 1);
  // The unsigned char parameter matters: tolower is undefined for most negative values, which
  // bytes above 127 would give where char is signed.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace

FbxIOBase::EFileFormat detectImportFormat(const std::string& path, const std::uint8_t* head, std::size_t size) {
  if (FbxRecordReader::isBinary(head, size)) return FbxIOBase::eFbxBinary;
  const std::string_view text(reinterpret_cast<const char*>(head), size);
  const std::string extension = extensionOf(path);
  if (text.starts_with("; FBX") || contains(text, "FBXHeaderExtension:")) return FbxIOBase::eFbxAscii;
  if (contains(text, "<COLLADA")) return FbxIOBase::eCollada;
  // In UTF-16 a zero byte sits beside each ASCII character, so the root tag search above cannot
  // match and the mark is used instead.
  const bool byteOrderMark =
      size >= 2 && ((head[0] == 0xff && head[1] == 0xfe) || (head[0] == 0xfe && head[1] == 0xff));
  if (extension == "dae" && byteOrderMark) return FbxIOBase::eCollada;
  if (extension == "zae" && text.starts_with("PK\x03\x04")) return FbxIOBase::eCollada;
  if (extension == "3ds" && size >= 2 && head[0] == 0x4d && head[1] == 0x4d) return FbxIOBase::eFormat3ds;
  return FbxIOBase::eDetect;
}

FbxIOBase::EFileFormat exportFormatOfPath(const std::string& path) {
  const std::string extension = extensionOf(path);
  if (extension == "fbx") return FbxIOBase::eFbxBinary;
  if (extension == "dae") return FbxIOBase::eCollada;
  return FbxIOBase::eDetect;
}

const char* formatName(FbxIOBase::EFileFormat format) {
  switch (format) {
  case FbxIOBase::eFbxBinary:
    return "FBX binary";
  case FbxIOBase::eFbxAscii:
    return "FBX ASCII";
  case FbxIOBase::eCollada:
    return "COLLADA";
  case FbxIOBase::eFormat3ds:
    return "3DS";
  default:
    return "unknown";
  }
}

} // namespace fbxsdk_impl
