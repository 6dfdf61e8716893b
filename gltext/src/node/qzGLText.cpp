/*
 * Draws a text as one textured triangle mesh, with glyph images from an atlas the node owns or
 * borrows. The plain setters store state; setText also sizes the buffers and marks mesh and size
 * as outdated. updateText does the work and needs a font by then: it loads queued glyphs, rebuilds
 * the mesh if it is marked and hands the buffers to the renderer. The font setters replace the
 * font together with the bytes the node holds for it. rebuildMesh and size() run the same layout
 * walk and share its cached result.
 */
#include <qzGLText/qzGLText.h>

#include <qzGLText/FontLoader.h>
#include <qzGLText/qzGLTextTextureAtlas.h>
#include <qzGLText/qzTextureAtlasData.h>
#include <qzGLText/qzTextureFont.h>
#include <qzGLText/qzTextureGlyph.h>

#include "fonts/GLTextLog.h"
#include "fonts/SystemFontMatch.h"
#include "node/TextLayout.h"

#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzDirUtils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace qz {

namespace {

constexpr float kNoLimit = std::numeric_limits<float>::max();
// The fallback when the fonts folder lacks the file: fontconfig's default
// sans-serif face, where other systems have a default GUI font.
constexpr const char* kDefaultFontPattern = "sans-serif";

using annotation::impl::Log;

} // namespace

// State behind the node's d pointer. measuredSize holds only while sizeDirty is false. The node
// frees font itself, but atlas only when ownsAtlas is set.
struct qzGLText::Private {
  std::string fontsFolder = "./resources/fonts/";
  Wm4::ColorRGB color = Wm4::ColorRGB::WHITE;
  std::u16string text;
  std::string fontName;
  std::vector<std::u16string> pendingGlyphTexts;
  float fontSize = 0;
  float autoScaleLimitDistance = kNoLimit;
  float dropShadowOffset = 1.0f;
  /// What the font reads its face from when it came from memory: the
  /// caller's bytes (kept) or ownFontData.
  const unsigned char* fontData = nullptr;
  /// Bytes the node read itself; freed with the font that reads them.
  std::vector<unsigned char> ownFontData;
  Wm4::Vector2<float> measuredSize{0, 0};
  float boxWidth = kNoLimit;
  float boxHeight = kNoLimit;
  Wm4::Vector2<float> location{0, 0};
  qzGLTextTextureAtlas* atlas = nullptr;
  qzTextureFont* font = nullptr;
  int baseHeight = 512;
  unsigned int flags = 0;
  unsigned int alignments = 0;
  bool sizeDirty = false;
  bool geometryDirty = false;
  bool ownsAtlas = false;

  qzTextureAtlasData* atlasData() const { return atlas ? atlas->atlas() : nullptr; }
};

const qzRtti qzGLText::TYPE("qzCore.qzGLText", &qzBaseGeometry::TYPE);

qzGLText::qzGLText() : qzGLText(512, 512, 1) {}

qzGLText::qzGLText(int width, int height, int depth) : d(std::make_unique<Private>()) {
  d->atlas = new qzGLTextTextureAtlas(width, height, depth);
  d->ownsAtlas = true;
  setGeometryType(GT_TRIMESH);
  setCullingMode(CULL_ALWAYS);
  makeBuffers();
}

// The borrowed atlas is not deleted by the node and has to outlive its use here. A null atlas is
// tolerated by atlasData and getAtlasGLID.
qzGLText::qzGLText(qzGLTextTextureAtlas* atlas) : d(std::make_unique<Private>()) {
  d->atlas = atlas;
  setGeometryType(GT_TRIMESH);
  setCullingMode(CULL_ALWAYS);
  makeBuffers();
}

qzGLText::~qzGLText() {
  if (d->ownsAtlas)
    delete d->atlas;
  dropFont();
}

// The layout must agree with the test in ensureBuffers and with the Position3, TCoord2, Color3 and
// 32-bit index writes in rebuildMesh. One element is the minimum size, also kept for an empty
// text.
void qzGLText::makeBuffers() {
  qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetTCoordChannels(0, 2);
  attributes.SetColorChannels(0, 3);
  qzPointer<qzVertexBuffer> vertices = new qzVertexBuffer(attributes, 1);
  qzPointer<qzIndexBuffer> indices = new qzIndexBuffer(1, qzIndexBuffer::IBT_32);
  vertices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  indices->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
  setVertexBuffer(vertices.get());
  setIndexBuffer(indices.get());
}

// Buffers read from a stream or shared by a clone may have any layout and
// size; the mesh is only ever written into buffers of its own layout, and
// only into the slots they hold.
bool qzGLText::ensureBuffers(int units) {
  const qzVertexBuffer* vertices = getVertexBuffer().get();
  const qzIndexBuffer* indices = getIndexBuffer().get();
  const bool usable = vertices && indices && vertices->GetAttributes().GetPositionChannels() == 3 &&
                      vertices->GetAttributes().GetTCoordChannels(0) == 2 &&
                      vertices->GetAttributes().GetColorChannels(0) == 3 &&
                      indices->GetIndexType() == qzIndexBuffer::IBT_32;
  if (!usable)
    makeBuffers();
  // Each UTF-16 unit gets 4 vertices and 6 indices, even if it draws nothing, so a unit's slot
  // follows from its position alone: 3 units need 12 and 18. The product is taken in 64 bits
  // because it passes the int range above 357913941 units.
  const std::int64_t indexCount = std::max<std::int64_t>(6 * static_cast<std::int64_t>(units), 1);
  if (indexCount > std::numeric_limits<int>::max()) {
    Log(WARNING) << "qzGLText: a text of " << units << " units does not fit one mesh; only its start is drawn";
    return false;
  }
  const int vertexCount = static_cast<int>(std::max<std::int64_t>(4 * static_cast<std::int64_t>(units), 1));
  qzVertexBuffer* vb = getVertexBuffer().get();
  qzIndexBuffer* ib = getIndexBuffer().get();
  if (vb->GetVertexQuantity() == vertexCount && ib->GetIndexQuantity() == indexCount)
    return true;
  // A GPU copy of the old size must not be drawn with the new counts.
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer()) {
    renderer->deleteGPUData(vb);
    renderer->deleteGPUData(ib);
  }
  vb->resizeVertexBuffer(vertexCount);
  ib->resizeIndexBuffer(static_cast<int>(indexCount));
  return vb->GetVertexQuantity() == vertexCount && ib->GetIndexQuantity() == indexCount;
}

// ---- object model -----------------------------------------------------------

const qzRtti& qzGLText::GetType() const { return TYPE; }

bool qzGLText::PostLink() {
  qzBaseGeometry::PostLink();
  return true;
}

bool qzGLText::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzBaseGeometry::Equals(other);
}

// Creates the target when it is null and returns false for one of another type. Only the base data
// is cloned: text, font, colour and atlas stay the target's own.
bool qzGLText::Clone(qzRttiInterface*& target) const {
  if (target == nullptr)
    target = new qzGLText();
  else if (!target->IsDerived(TYPE))
    return false;
  auto* clone = static_cast<qzGLText*>(target);
  // The base shares its buffers; a clone that wrote its own text into them
  // would resize the buffers this node writes its mesh into.
  const qzPointer<qzVertexBuffer> vertices = clone->getVertexBuffer();
  const qzPointer<qzIndexBuffer> indices = clone->getIndexBuffer();
  if (!qzBaseGeometry::Clone(target))
    return false;
  if (clone != this) {
    // The smart pointers kept the target's own buffers alive through the base's Clone; a node
    // cloned onto itself has nothing to put back.
    clone->setVertexBuffer(vertices.get());
    clone->setIndexBuffer(indices.get());
  }
  return true;
}

std::uint32_t qzGLText::setDirtyDown(bool down) {
  addOwnFlags(down ? SF_WORLD_BOUND : SF_WORLD_DATA);
  return getDirtinessFlags();
}

qzRttiInterface* qzGLText::Factory(qzBaseStream& stream) {
  auto* node = new qzGLText();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzGLText::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzGLText::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ---- font -------------------------------------------------------------------

void qzGLText::dropFont() {
  // The font goes before the bytes it may read. Swapping with an empty vector gives the memory
  // back, which clear() need not do. Name and size are left as they are.
  qzTextureFont::destroy(d->font);
  d->font = nullptr;
  d->fontData = nullptr;
  std::vector<unsigned char>().swap(d->ownFontData);
}

// Takes ownership of the font. A font without a face is destroyed, and the bytes stored for it are
// released. The previous font must already be dropped, since success overwrites d->font without
// freeing it.
bool qzGLText::adoptFont(qzTextureFont* font) {
  if (font && font->hasFace()) {
    d->font = font;
    return true;
  }
  qzTextureFont::destroy(font);
  dropFont();
  return false;
}

bool qzGLText::hasFont() const { return d->font != nullptr; }

void qzGLText::setFontsFolderUtf8(const std::string& folder) { d->fontsFolder = folder; }

// A missing file leads to the system font and leaves the stored name unchanged. A file that exists
// but holds no face gives no fallback: the node ends up without a font, with the new name and size
// already stored.
bool qzGLText::setFontUtf8(const std::string& name, float size) {
  const std::string path = qzShaderMgr::ResolveFromProgramFolder(d->fontsFolder) + "/" + name;
  if (!qzDirUtils::FileExistsUtf8(path))
    return setDefaultSystemFont(size);
  dropFont();
  d->fontName = name;
  d->fontSize = size;
  const std::string local = qzStringUtils::convertCharset(path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  if (!adoptFont(qzTextureFont::createFromFile(d->atlasData(), size, local.c_str()))) {
    Log(WARNING) << "qzGLText: no font face in " << path;
    return false;
  }
  return true;
}

// Null data selects the system font. With keep, the node remembers the caller's pointer without
// copying, so the bytes must stay valid as long as the font.
bool qzGLText::setFontUtf8(const std::string& name, const unsigned char* data, long length, float size, bool keep) {
  if (!data)
    return setDefaultSystemFont(size);
  dropFont();
  d->fontName = name;
  d->fontSize = size;
  // The sign is tested first because a negative length would turn into a huge unsigned one. The
  // old font is already gone, so this failure leaves the node without one.
  if (length < 0 || static_cast<unsigned long>(length) > std::numeric_limits<std::uint32_t>::max())
    return false;
  if (keep)
    d->fontData = data;
  return adoptFont(qzTextureFont::createFromMemory(d->atlasData(), data, static_cast<std::uint32_t>(length), size));
}

bool qzGLText::setDefaultSystemFont(float size) {
  // Loading fontconfig's configuration costs milliseconds: one match serves
  // every node of the run.
  static const std::string path = annotation::impl::MatchSystemFontFile(kDefaultFontPattern);
  // Read into a local buffer, because ownFontData may still serve the current font until dropFont.
  std::vector<unsigned char> bytes;
  const bool read = !path.empty() && annotation::FontLoader::ReadFileCallback(path, bytes, nullptr);
  // The old font may read the old bytes: it goes first, and they with it.
  dropFont();
  d->fontSize = size;
  if (!read || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    Log(WARNING) << "qzGLText: no default system font" << (path.empty() ? std::string() : " in " + path);
    return false;
  }
  d->ownFontData = std::move(bytes);
  // Taken after the move, so that it points into the vector the node keeps.
  d->fontData = d->ownFontData.data();
  return adoptFont(qzTextureFont::createFromMemory(d->atlasData(), d->fontData,
                                                   static_cast<std::uint32_t>(d->ownFontData.size()), size));
}

float qzGLText::getFontSize() const { return d->fontSize; }
const std::string& qzGLText::getFontNameUtf8() const { return d->fontName; }

// ---- text and layout ----------------------------------------------------------

void qzGLText::setText(const std::string& text, qzStringUtils::qzCharSet charset, bool addToCache) {
  // Characters outside the basic plane count as two units. Only setText marks the mesh for
  // rebuilding; a colour, box, alignment or font changed later shows after the next setText and
  // updateText.
  d->text = qzStringUtils::convertToUnicode(text, charset);
  if (addToCache)
    d->pendingGlyphTexts.push_back(d->text);
  ensureBuffers(static_cast<int>(std::min<std::size_t>(d->text.size(), std::numeric_limits<int>::max())));
  d->sizeDirty = true;
  d->geometryDirty = true;
}

const std::u16string& qzGLText::getText() const { return d->text; }

// The text waits in the queue, also without a font, until updateText loads its glyphs.
void qzGLText::addGlyphSToCache(const std::string& text, qzStringUtils::qzCharSet charset) {
  d->pendingGlyphTexts.push_back(qzStringUtils::convertToUnicode(text, charset));
}

void qzGLText::setColor(const Wm4::ColorRGB& color) { d->color = color; }
const Wm4::ColorRGB& qzGLText::getColor() const { return d->color; }
void qzGLText::setLocation(int x, int y) { d->location = {static_cast<float>(x), static_cast<float>(y)}; }
Wm4::Vector2<float> qzGLText::getLocation() const { return d->location; }
void qzGLText::resize(int width, int height) {
  d->boxWidth = static_cast<float>(width);
  d->boxHeight = static_cast<float>(height);
}
void qzGLText::setAligments(unsigned int alignments) { d->alignments = alignments; }
unsigned int qzGLText::getAligments() const { return d->alignments; }
void qzGLText::setFlags(unsigned int flags) { d->flags = flags; }
unsigned int qzGLText::getFlags() const { return d->flags; }
void qzGLText::setDropShadowOffset(float offset) { d->dropShadowOffset = offset; }
float qzGLText::getDropShadowOffset() const { return d->dropShadowOffset; }
void qzGLText::setAutoScaleLimitDistance(float distance) { d->autoScaleLimitDistance = distance; }
float qzGLText::getAutoScaleLimitDistance() const { return d->autoScaleLimitDistance; }
void qzGLText::setBaseHeight(int height) { d->baseHeight = height; }
int qzGLText::getBaseHeight() const { return d->baseHeight; }

unsigned int qzGLText::getAtlasGLID() const {
  const qzTextureAtlasData* atlas = d->atlasData();
  return atlas ? atlas->mTextureName : 0;
}

// Measures at most once per setText; rebuildMesh stores the same result. Without a font it returns
// zero and leaves sizeDirty as it is, so a later call with a font can still measure. The walk may
// load missing glyphs into the atlas although the method is const.
Wm4::Vector2<float> qzGLText::size() const {
  if (!d->font)
    return {0, 0};
  if (d->sizeDirty) {
    const text_impl::LayoutExtent extent =
        text_impl::layoutText(*d->font, d->text, d->boxWidth, d->boxHeight, [](const text_impl::GlyphQuad&) {});
    d->measuredSize = {extent.width(), extent.height()};
    d->sizeDirty = false;
  }
  return d->measuredSize;
}

// Requires a font, which updateText has checked. Without buffer data it returns early and leaves
// geometryDirty set, so the next updateText tries again.
void qzGLText::rebuildMesh() {
  qzVertexBuffer* vertices = getVertexBuffer().get();
  qzIndexBuffer* indices = getIndexBuffer().get();
  if (!vertices || !indices || !vertices->getDataByte() || !indices->getData())
    return;
  const auto vertexCount = static_cast<std::size_t>(vertices->GetVertexQuantity());
  const auto indexCount = static_cast<std::size_t>(indices->GetIndexQuantity());
  std::int32_t* index = indices->getData();
  // Units that draw nothing this time give degenerate triangles, not the
  // glyph an earlier text left in their slots.
  std::memset(index, 0, indexCount * sizeof(std::int32_t));
  const Wm4::ColorRGB color = d->color;
  const text_impl::LayoutExtent extent =
      text_impl::layoutText(*d->font, d->text, d->boxWidth, d->boxHeight, [&](const text_impl::GlyphQuad& quad) {
        // Unit 2 owns vertices 8 to 11 and indices 12 to 17. A unit past the end of the buffers is
        // dropped whole rather than written in part.
        const std::size_t v = 4 * quad.index;
        if (v + 3 >= vertexCount || 6 * quad.index + 5 >= indexCount)
          return;
        const qzTextureGlyph& glyph = *quad.glyph;
        const float x1 = quad.x0 + static_cast<float>(glyph.mWidth);
        const float bottom = quad.top - static_cast<float>(glyph.mHeight);
        const int i = static_cast<int>(v);
        // Corners run from top left over bottom left and bottom right to top right; the indices
        // below split the quad along the diagonal from the first to the third.
        vertices->Position3(i) = {quad.x0, quad.top, 0};
        vertices->TCoord2(0, i) = {glyph.mS0, glyph.mT0};
        vertices->Position3(i + 1) = {quad.x0, bottom, 0};
        vertices->TCoord2(0, i + 1) = {glyph.mS0, glyph.mT1};
        vertices->Position3(i + 2) = {x1, bottom, 0};
        vertices->TCoord2(0, i + 2) = {glyph.mS1, glyph.mT1};
        vertices->Position3(i + 3) = {x1, quad.top, 0};
        vertices->TCoord2(0, i + 3) = {glyph.mS1, glyph.mT0};
        for (int k = 0; k < 4; ++k)
          vertices->Color3(0, i + k) = color;
        std::int32_t* out = index + 6 * quad.index;
        const std::int32_t first = i;
        out[0] = first;
        out[1] = first + 1;
        out[2] = first + 2;
        out[3] = first;
        out[4] = first + 2;
        out[5] = first + 3;
      });
  d->measuredSize = {extent.width(), extent.height()};
  d->sizeDirty = false;
  float dx = 0, dy = 0;
  // The shift waits for the walk to end, because the extent is known only then. With top 10 and
  // bottom -4, vertical middle moves by -3; a centred width of 80 moves by -40.
  if (text_impl::alignmentShift(d->alignments, extent, dx, dy)) {
    for (std::size_t v = 0; v < vertexCount; ++v) {
      Wm4::Vector3<float>& position = vertices->Position3(static_cast<int>(v));
      position.X() += dx;
      position.Y() += dy;
    }
  }
  UpdateModelBound();
  // ensureBuffers drops the GPU copies only when the size changes; here the contents changed, so
  // they go in any case.
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer()) {
    renderer->deleteGPUData(vertices);
    renderer->deleteGPUData(indices);
  }
  d->geometryDirty = false;
}

void qzGLText::updateText() {
  // Without a font the queue and the dirty marks stay for a later call.
  if (!d->font)
    return;
  // A non-zero result ends the loading, and the remaining queued texts are discarded with the
  // rest.
  for (const std::u16string& text : d->pendingGlyphTexts)
    if (d->font->loadGlyphs(text.c_str(), true) != 0)
      break;
  d->pendingGlyphTexts.clear();
  if (d->geometryDirty) {
    ensureBuffers(static_cast<int>(std::min<std::size_t>(d->text.size(), std::numeric_limits<int>::max())));
    rebuildMesh();
  }
  // Runs on each call that has a font, with or without a rebuild, so buffers not loaded for lack
  // of a renderer are loaded by a later call.
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer()) {
    renderer->loadGPUData(getVertexBuffer().get(), true);
    renderer->loadGPUData(getIndexBuffer().get(), true);
  }
}

} // namespace qz
