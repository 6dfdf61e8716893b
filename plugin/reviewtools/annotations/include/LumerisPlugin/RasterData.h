#pragma once

#include <LumerisPlugin/CacheElement.h>

#include <QByteArray>

#include <cstdint>
#include <string>

namespace kv::client {

/// The bytes of one picture that raster annotations name.
class LUMERISPLUGIN_EXPORT RasterData : public CacheElement {
public:
  using CacheElement::CacheElement;
  ~RasterData() override;
  std::uint32_t mRasterId = 0;
  QByteArray mBytes;
  /// The image file extension, such as "png".
  std::string mFormat;
};

} // namespace kv::client
