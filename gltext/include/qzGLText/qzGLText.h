#pragma once

#include <qzGLText/qzGLTextExport.h>

#include <qzSceneGraph/qzBaseGeometry.h>

#include <qzSystem/qzStringUtils.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector2.h>

#include <memory>
#include <string>

namespace qz {

class qzGLTextTextureAtlas;
class qzGLTextController;
struct qzTextureFont;
namespace text_impl {
struct qzGLTextAccess;
}

/// A scene geometry holding one piece of text, drawn as one textured quad per
/// glyph from a glyph atlas. Text unit i owns vertices 4i to 4i + 3 and
/// indices 6i to 6i + 5 of the node's buffers; units that draw nothing (line
/// feed, carriage return, a glyph that could not be placed) keep what their
/// slots held. The mesh is rebuilt by the engine's text controller
/// (qzGLTextController), which also loads the glyphs queued with setText or
/// addGlyphSToCache.
///
/// Culled out of the ordinary passes (culling mode 1): a dedicated pass draws
/// it, reading the location, flags, drop-shadow offset and auto-scale limit
/// this node only stores.
///
/// Ownership: the node owns the atlas it creates itself; a shared atlas must
/// outlive every node using it. The node owns its font and the font bytes it
/// read itself (setDefaultSystemFont); bytes handed to setFontUtf8 stay the
/// caller's and must outlive the font. Nothing of the text, the font or the
/// layout is written to a stream.
///
/// A node without a usable font (none set, or one whose face did not open)
/// is neither laid out nor updated, and measures (0, 0).
///
/// It holds no controllers and no name (0, null, false, and nothing done).
///
/// Thread: the one that owns the GL context (laying out loads glyphs into the
/// atlas, which uploads its texture).
class QZGLTEXT_EXPORT qzGLText : public qzObjectWithoutControllers<qzBaseGeometry> {
public:
  static const qzRtti TYPE;

  /// A node with its own 512 x 512 x 1 atlas.
  qzGLText();
  /// A node with its own atlas of these dimensions.
  qzGLText(int width, int height, int depth);
  /// A node drawing from a shared atlas (not owned).
  explicit qzGLText(qzGLTextTextureAtlas* atlas);
  ~qzGLText() override;
  qzGLText(const qzGLText&) = delete;
  qzGLText& operator=(const qzGLText&) = delete;

  const qzRtti& GetType() const override;
  bool PostLink() override;
  /// Another text node (or derived) that the base geometry accepts.
  bool Equals(const qzRttiInterface* other) const override;
  /// A null target gets a new node with a 512 x 512 x 1 atlas. The clone
  /// keeps its own buffers and an empty text: text, font and layout are not
  /// copied.
  bool Clone(qzRttiInterface*& target) const override;

  /// Adds 64 (down) or 1 to the dirty flags and answers them, so that the
  /// text controller refreshes its list after a downward dirtying.
  std::uint32_t setDirtyDown(bool down) override;

  // ---- font ----------------------------------------------------------------

  /// The folder setFontUtf8 looks in; a relative folder is taken from the
  /// program's folder. Default "./resources/fonts/".
  void setFontsFolderUtf8(const std::string& folder);
  /// The font file of that name in the fonts folder at this size; the
  /// default system font when the file does not exist. False when no font
  /// face could be opened (the node then has no font).
  bool setFontUtf8(const std::string& name, float size);
  /// A font read from the caller's bytes, which must outlive it (with keep
  /// they are recorded as the node's font data, still owned by the caller).
  /// A null pointer gives the default system font. False when no face opens.
  bool setFontUtf8(const std::string& name, const unsigned char* data, long length, float size, bool keep);
  /// The system's default sans-serif font (fontconfig's match), read into
  /// memory the node owns. False when it cannot be found, read or opened.
  bool setDefaultSystemFont(float size);
  /// Whether the node has a font whose face opened.
  bool hasFont() const;
  float getFontSize() const;
  const std::string& getFontNameUtf8() const;

  // ---- text and layout ------------------------------------------------------

  /// Decodes and stores the text (addToCache: its glyphs are loaded at the
  /// next update), sizes the buffers for it and marks size and mesh dirty.
  void setText(const std::string& text, qzStringUtils::qzCharSet charset, bool addToCache);
  const std::u16string& getText() const;
  /// Queues the glyphs of a text for loading at the next update.
  void addGlyphSToCache(const std::string& text, qzStringUtils::qzCharSet charset);

  /// These take effect at the next setText.
  void setColor(const Wm4::ColorRGB& color);
  const Wm4::ColorRGB& getColor() const;
  void setLocation(int x, int y);
  Wm4::Vector2<float> getLocation() const;
  /// The layout box: past its width the text goes to the next line, below
  /// its height the layout stops.
  void resize(int width, int height);
  /// Bits 0xf0 horizontal (0x20 centre, 0x30 right), bits 0x0f vertical
  /// (1 top, 2 middle, 3 bottom at y = 0).
  void setAligments(unsigned int alignments);
  unsigned int getAligments() const;
  void setFlags(unsigned int flags);
  unsigned int getFlags() const;
  void setDropShadowOffset(float offset);
  float getDropShadowOffset() const;
  void setAutoScaleLimitDistance(float distance);
  float getAutoScaleLimitDistance() const;

  /// The measured (width, height) of the text, laid out first when the text
  /// changed since; (0, 0) before any layout and without a font.
  Wm4::Vector2<float> size() const;
  /// The atlas texture's GL name, 0 until it was uploaded once.
  unsigned int getAtlasGLID() const;

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  /// Loads the queued glyphs, rebuilds the mesh when dirty and puts both
  /// buffers on the GPU of the hardware renderer.
  void updateText();
  void setBaseHeight(int height);
  int getBaseHeight() const;

private:
  friend class qzGLTextController;
  friend struct text_impl::qzGLTextAccess;
  struct Private;

  void makeBuffers();
  bool ensureBuffers(int units);
  bool adoptFont(qzTextureFont* font);
  void dropFont();
  void rebuildMesh();

  std::unique_ptr<Private> d;
};

} // namespace qz
