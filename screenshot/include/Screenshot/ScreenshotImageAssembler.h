#pragma once

#include <QImage>

#include <string>

/// Assembles one image of a screenshot job from its tile files.
class ScreenshotImageAssembler {
public:
  /// The image of width x height pixels in the QImage::Format value `format`
  /// (1 to 29; any other is refused), filled from the tiles 0 to
  /// tileCount - 1 named "<i>.<suffix>" in jobFolder (UTF-8, no trailing
  /// "/"). Pixels that no tile writes are 0. A null image when the format
  /// is refused, the image cannot be allocated or a tile is missing or
  /// fails to read (ScreenshotTileFile::readInto).
  static QImage assemble(unsigned width, unsigned height, unsigned format, unsigned tileCount,
                         const std::string& jobFolder, const char* suffix);
};
