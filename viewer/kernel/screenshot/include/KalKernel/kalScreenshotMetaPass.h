#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalScreenshotInterface.h>

#include <qzRendering/GBufferFormat.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLMetaPass.h>
#include <qzRendering/qzOpenGLPass.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <string>

namespace qz {
class FrameBufferObject;
class qzGenericPassPipeline;
class qzGenericPassPipelineCompileContext;
class qzOpenGLPassRenderingContext;
class qzShader;
class qzVisibleSetProducer;
} // namespace qz

namespace kal {

class qzDMIApplication;

/// The render pass that carries out a tiled screenshot inside the viewer's
/// OpenGL pipeline. While a screenshot runs, each frame it renders the
/// current tile through renderTile (into a context sized to the padded
/// tile), copies the tile's kept area into a 1024-pixel-wide preview
/// ("SCREENSHOT_FEEDBACK_TEXTURE"), shows the growing picture letter-boxed
/// in the view ("OUT_TEXTURE", the current tile outlined in red), reads the
/// tile's colour and id textures back into the tile writer and moves on. A
/// tile whose renderTile answers false is tried again next frame, without a
/// new job start and without clearing the G-buffer. Between screenshots the
/// pass does nothing.
///
/// A tile texture that does not hold the padded tile, or that is larger
/// than the read-back buffer made for the largest tile, is refused (logged;
/// the screenshot then fails, see kalScreenshotInterface).
///
/// The three frame buffers belong to the pass (counted). GL thread only,
/// with the context current and a qzGLRenderer installed; the application
/// and the visible-set producer are not owned.
class KALKERNEL_EXPORT kalScreenshotMetaPass : public qz::qzOpenGLMetaPass, public kalScreenshotInterface {
public:
  kalScreenshotMetaPass(const std::string& name, qzDMIApplication* application);
  ~kalScreenshotMetaPass() override;

  /// Takes effect at the next tile.
  void setFormat(const qz::GBufferFormat& format);
  void setVisibleSetProducer(qz::qzVisibleSetProducer* producer) { mVisibleSetProducer = producer; }
  qz::qzVisibleSetProducer* getVisibleSetProducer() const { return mVisibleSetProducer; }
  qzDMIApplication* getApplication() const { return mApplication; }
  /// The resource kinds the pass needs loaded: textures, index and vertex
  /// buffers.
  virtual unsigned getResourceValidationMask() const;

  void run() override;

  /// Where the picture lies in a view of viewWidth x viewHeight pixels:
  /// centred at its own aspect, the halving truncated toward zero.
  struct LetterBox {
    int left = 0;
    int right = 0;
    int bottom = 0;
    int top = 0;
  };
  static LetterBox ComputeLetterBox(int viewWidth, int viewHeight, int width, int height);

  const qz::FrameBufferObject* getFeedbackBuffer() const { return mFeedbackBuffer; }
  const qz::FrameBufferObject* getOutputBuffer() const { return mOutputBuffer; }
  const qz::qzCamera& getTileCamera() const { return *mTileCamera; }
  int getPackAlignment() const { return mPackAlignment; }
  std::int64_t getReadBackBufferSize() const { return mReadBackBufferSize; }
  /// a x ceil(w x components / a), a the pack alignment.
  int getColorBufferBytesPerLine(int width) const;
  /// a x ceil(4w / a) with id extraction, else 0.
  int getIdBufferBytesPerLine(int width) const;

protected:
  void begin(bool flag) override;
  void end(bool flag, bool wait, bool check) override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;
  /// "NewTile" (bool), "TileCamera" (qz::qzCamera), "GBufferDescriptor"
  /// (qzFBODescriptor*) and "GBufferDescriptorUpdate" (bool*). Derived
  /// passes call it and add their own.
  void declareGlobalVariableForSubPipeline(qz::qzGenericPassPipeline* pipeline,
                                           qz::qzGenericPassPipelineCompileContext* context) override;
  /// Renders the current tile with the tile camera into tileContext (sized
  /// to the padded tile), sets colour to a texture of its 8-bit colours
  /// (getNbPixelComponents components) and ids to one of 8-bit RGBA ids (or
  /// leaves it invalid); true when the tile is complete, false to be called
  /// again next frame.
  virtual bool renderTile(qz::qzOpenGLPassRenderingContext& tileContext, qz::TextureReference& colour,
                          qz::TextureReference& ids) = 0;
  /// Tells the listener, then sets the tile camera to the job's frustum and
  /// raises the new-tile flag.
  void onJobBegin() override;

  /// Where renderTile's sub-pipeline draws; never null.
  qz::FrameBufferObject* getGBuffer() const { return mGBuffer; }
  bool isNewTile() const { return mNewTile; }

private:
  void describeTileBuffer(qz::qzOpenGLPassRenderingContext& context);
  bool dumpTileResult(const qz::TextureReference& colour, const qz::TextureReference& ids);
  /// Reads level 0 of the texture into the read-back buffer and writes its
  /// tile; false (logged) when it does not fit.
  bool readBackTile(const qz::TextureReference& texture, bool isIdTile);
  void allocateTmpBuffer(int alignment);
  void freeTmpBuffer();
  void drawPreview(const qz::TextureReference& colour);
  void drawResult();

  bool mNewTile = true;
  qzDMIApplication* mApplication;
  qz::FrameBufferObject* mFeedbackBuffer;
  qz::FrameBufferObject* mOutputBuffer;
  qz::FrameBufferObject* mGBuffer;
  qz::qzShader* mExtractTileShader = nullptr;
  qz::qzShader* mPrintResultShader = nullptr;
  qz::qzPointer<qz::qzCamera> mTileCamera;
  qz::qzVisibleSetProducer* mVisibleSetProducer = nullptr;
  int mLastJobId = 0;
  qz::GBufferFormat mFormat;
  bool mFormatChanged = false;
  bool mGBufferUpdated = false;
  int mPackAlignment = 0;
  unsigned char* mReadBackBuffer = nullptr;
  std::int64_t mReadBackBufferSize = 0;
};

} // namespace kal
