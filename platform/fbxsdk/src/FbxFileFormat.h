#pragma once

#include <fbxsdk/FbxIOBase.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbxsdk_impl {

/// The format of a file to import, from its first bytes (at most 4096) and
/// its extension: binary FBX by its signature; ASCII FBX by its header
/// comment or its header record; COLLADA by its root element (or, for
/// UTF-16 text, by a byte-order mark and the "dae" extension; zipped
/// ".zae" packages by the zip signature and the extension); 3DS by its
/// main chunk id and the "3ds" extension, since two bytes alone prove
/// little. eDetect when none fits.
FbxIOBase::EFileFormat detectImportFormat(const std::string& path, const std::uint8_t* head, std::size_t size);

/// The format to export to from the file's extension ("fbx", "dae", case
/// ignored); eDetect for others.
FbxIOBase::EFileFormat exportFormatOfPath(const std::string& path);

/// "FBX binary", "FBX ASCII", "COLLADA", "3DS".
const char* formatName(FbxIOBase::EFileFormat format);

} // namespace fbxsdk_impl
