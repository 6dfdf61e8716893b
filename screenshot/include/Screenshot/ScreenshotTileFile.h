#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/// One tile file of a screenshot job ("<i>.tile" for the colour image,
/// "<i>.tile.id" for the id image), written by the viewer kernel. Little
/// endian: a 32-bit row length L, then up to the end of the file records of
/// a 64-bit byte offset into the assembled pixel buffer and L bytes to copy
/// there.
class ScreenshotTileFile {
public:
  /// "<folder>/<index>.<suffix>"; the folder without a trailing "/".
  static std::string pathUtf8(const std::string& folder, unsigned index, const char* suffix);

  /// Copies the records of an open tile file into buffer (size bytes, rows
  /// of bytesPerLine bytes). False, with the buffer partly written, when the
  /// row length is longer than a row, a record reaches past the buffer, or
  /// the file ends inside the row length, an offset or a row, or cannot be
  /// read. A file of only its row length is valid and writes nothing.
  static bool readInto(std::FILE* file, unsigned char* buffer, std::uint64_t size, std::uint64_t bytesPerLine);

  /// Opens the file at the UTF-8 path and reads it as readInto does; false
  /// too when it cannot be opened.
  static bool readFileInto(const std::string& pathUtf8, unsigned char* buffer, std::uint64_t size,
                           std::uint64_t bytesPerLine);
};
