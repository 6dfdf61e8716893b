#pragma once

// The shared owner of a glyph atlas.
//
// Plain records with free-standing operations, kept on the thread that owns
// the GL context (the upload calls OpenGL). Failures print one line to the
// standard error stream and give a failure value; a failed allocation does
// the same instead of ending the process, so a full memory costs the glyph,
// never the user's open review.

#include <qzGLText/qzGLTextExport.h>

namespace qz {

struct qzTextureAtlasData;

/// The owner through which text nodes share one atlas.
class QZGLTEXT_EXPORT qzGLTextTextureAtlas {
public:
  qzGLTextTextureAtlas() : qzGLTextTextureAtlas(512, 512, 1) {}
  qzGLTextTextureAtlas(int width, int height, int depth);
  ~qzGLTextTextureAtlas();
  qzGLTextTextureAtlas(const qzGLTextTextureAtlas&) = delete;
  qzGLTextTextureAtlas& operator=(const qzGLTextTextureAtlas&) = delete;

  /// Null when the atlas could not be created.
  qzTextureAtlasData* atlas() const { return mHolder ? *mHolder : nullptr; }

private:
  qzTextureAtlasData** mHolder = nullptr;
};

} // namespace qz
