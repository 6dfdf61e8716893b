/*
 * Loads the images an ImageTexture's URLs name and wraps each in a texture of one shared texture
 * state. The url handler only notes where the strings are; loading waits for build, when the
 * repeat flags are known too.
 */
#include "ImageTextureParser.h"

#include "VrmlFieldValues.h"
#include "VrmlUrls.h"

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>

namespace qz {

ImageTextureParser::ImageTextureParser(VrmlReaderPrivate& reader) : mReader(reader) {
  handlerFor("url") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // The list is borrowed, not copied, so it has to stay alive until build has run.
    if (const std::vector<std::string>* urls = vrmlStringsOf(value))
      static_cast<ImageTextureParser&>(builder).mUrls = urls;
  };
  handlerFor("repeatS") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = vrmlBoolOf(value)) static_cast<ImageTextureParser&>(builder).mRepeatS = *flag;
  };
  handlerFor("repeatT") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const bool* flag = vrmlBoolOf(value)) static_cast<ImageTextureParser&>(builder).mRepeatT = *flag;
  };
}

void ImageTextureParser::init() {
  mUrls = nullptr;
  mRepeatS = mRepeatT = true;
}

std::unique_ptr<tNodeItem> ImageTextureParser::build(const tVrmlLocation& location) {
  if (!mUrls) return nullptr;
  std::vector<qzPointer<qzImage>> images;
  // A URL that gives no image is skipped, and the others keep their order.
  for (const std::string& url : *mUrls)
    if (qzImage* image = vrmlLoadImage(mReader, url, location)) images.emplace_back(image);
  // The borrowed pointer is dropped as soon as it has been used, so that it cannot outlive the
  // list.
  mUrls = nullptr;
  if (images.empty()) return nullptr;
  qzPointer<qzTextureState> textures = new qzTextureState();
  for (const auto& image : images) {
    auto* texture = new qzTexture(image->GetName().c_str(), image.get(), qzTexture::CT_STANDARD, true);
    texture->setBaseTexType(1);
    texture->SetChannel(1);
    // Wrap direction 0 follows repeatS and direction 1 follows repeatT.
    texture->SetWrapType(0, mRepeatS ? qzTexture::REPEAT : qzTexture::CLAMP);
    texture->SetWrapType(1, mRepeatT ? qzTexture::REPEAT : qzTexture::CLAMP);
    textures->addTexture(texture);
  }
  return std::make_unique<tNodeItemQz>(ItemKind::kTextures, textures.get());
}

} // namespace qz
