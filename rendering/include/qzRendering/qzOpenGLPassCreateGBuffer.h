#pragma once

#include <qzRendering/GBufferFormat.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

namespace qz {

class FrameBufferObject;

/// The first pass of a deferred pipeline: it owns the G-buffer (one depth
/// attachment and one floating-point colour attachment per colour target of
/// the format), keeps its attachments at the viewport's size and publishes
/// its descriptor as "GBufferDescriptor" ("qzFBODescriptor*") with
/// "GBufferDescriptorUpdate" ("bool*"), true during a frame whose begin
/// rebuilt it. A new format takes effect at the next begin; a format whose
/// depth format, channel count or precision is not supported leaves the
/// previous attachments (the update flag is raised all the same, and the
/// format is not tried again until the next setFormat). Freshly made
/// attachments are cleared once even with clearing off.
///
/// The frame buffer object belongs to the pass (counted) and is never null.
/// GL thread only, with a qzGLRenderer installed.
class QZRENDERING_EXPORT qzOpenGLPassCreateGBuffer : public qzOpenGLPass {
public:
  explicit qzOpenGLPassCreateGBuffer(const std::string& name);
  ~qzOpenGLPassCreateGBuffer() override;
  qzOpenGLPassCreateGBuffer(const qzOpenGLPassCreateGBuffer&) = delete;
  qzOpenGLPassCreateGBuffer& operator=(const qzOpenGLPassCreateGBuffer&) = delete;

  void setFormat(const GBufferFormat& format);
  const GBufferFormat& getFormat() const { return mFormat; }
  /// True: the G-buffer is cleared in every run.
  void setClear(bool clear) { mClear = clear; }
  FrameBufferObject* getFBO() const { return mFBO; }

  void run() override;

protected:
  void begin(bool flag) override;
  void end(bool flag, bool wait, bool check) override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  /// The format's attachments; false when a format is not supported.
  bool buildDescriptor(int width, int height);

  FrameBufferObject* mFBO;
  GBufferFormat mFormat;
  bool mFormatChanged = false;
  bool mDescriptorUpdated = false;
  bool mClear = false;
  bool mFirstClearPending = false;
};

} // namespace qz
