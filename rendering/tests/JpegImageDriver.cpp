/*
 * Decodes JPEG files to 8-bit RGB images through a copy of stb_image private to this translation
 * unit, and refuses every save.
 */
#include "JpegImageDriver.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include <cstring>

namespace qztest {

JpegImageDriver::HandleRequestResult JpegImageDriver::canLoad(const qz::qzDeviceExtensionRequest& request,
                                                 const qz::qzVariant::qzVariantMapImpl&) const {
  // The extension is compared exactly, so "JPG" is refused, as is a request whose first member is
  // set.
  return request.first == nullptr && (request.second == "jpg" || request.second == "jpeg") ? PREFERRED_HANDLER
                                                                                           : CANNOT_HANDLE;
}

JpegImageDriver::HandleRequestResult JpegImageDriver::canSave(const std::string&, const qz::qzVariant::qzVariantMapImpl&) const {
  return CANNOT_HANDLE;
}

bool JpegImageDriver::loadImage(qz::qzPointer<qz::qzImage>& image, const std::string& path, const std::string& name,
                                qz::qzImage::FormatMode mode) const {
  // Both accepted modes give the same RGB888 image.
  if (mode != qz::qzImage::IT_QUANTITY && mode != qz::qzImage::IT_RGB888) return false;
  int width = 0, height = 0, channels = 0;
  // The final 3 makes stb_image convert to three channels, so a grey file also fills width *
  // height * 3 bytes.
  unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (!pixels) return false;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
  // Four zeroed bytes follow the pixels: a 2x2 image takes 12 + 4.
  auto* data = new unsigned char[bytes + 4]();
  std::memcpy(data, pixels, bytes);
  stbi_image_free(pixels);
  image = new qz::qzImage(qz::qzImage::IT_RGB888, width, height, data, (name.empty() ? path : name).c_str());
  return true;
}

bool JpegImageDriver::saveImage(const qz::qzImage&, const std::string&) const { return false; }

} // namespace qztest
