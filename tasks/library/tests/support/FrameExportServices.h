#pragma once

// Export services whose frame updater the tests drive: the plug-in, which
// renders the screenshots and runs the updater in its frame tick, is not a
// library these tests link. frame() is one viewer frame (the stored
// callback with the screenshot-done flag, as the updater calls it);
// cancel() is the viewer cancelling its updaters. A screenshot request is
// recorded and its file written at once (a small real PNG) unless
// mHoldScreenshots is set; "screenshot done" follows the last request.

#include "ExportTestSupport.h"

#include <TaskCore/ImageProfilModel.h>

#include <QImage>
#include <QString>

#include <vector>

namespace tasklibtest {

class FrameExportServices : public exporttest::TestExportServices {
public:
  struct Shot {
    QString path;
    const kv::asset::Notable* camera;
    int width;
    int height;
    int constraint;
  };

  using TestExportServices::TestExportServices;

  void exportImage(const tImageExportItem& item, const kv::client::ExportProfilModelInterface* profile,
                   bool) override {
    const auto* image = dynamic_cast<const kv::client::ImageProfilModel*>(profile);
    mShots.push_back({item.mFileNames.getFilePathToExport(), item.mContent,
                      image ? image->getWidth() : -1, image ? image->getHeight() : -1,
                      image ? image->getConstraint() : -1});
    mScreenshotDone = false;
    if (!mHoldScreenshots) takeScreenshot();
  }
  bool installFrameUpdater() override { return mUpdaterInstalled = true; }
  bool removeFrameUpdater() override {
    mUpdaterInstalled = false;
    return true;
  }

  /// Writes the last requested image and marks the screenshot done.
  void takeScreenshot() {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(mShots.back().path, "PNG");
    mScreenshotDone = true;
  }
  /// One frame; false without a callback. mFailed receives the flag.
  bool frame() { return call(false); }
  void cancel() { call(true); }
  /// Frames until the callback says it is idle (at most `limit`); their count.
  int runFrames(int limit = 100) {
    int frames = 0;
    while (frames < limit && frame()) ++frames;
    return frames;
  }

  std::vector<Shot> mShots;
  bool mHoldScreenshots = false;
  bool mScreenshotDone = false;
  bool mUpdaterInstalled = false;
  bool mFailed = false;

private:
  bool call(bool cancel) {
    if (!mFrameCallback) return false;
    bool failed = false;
    const bool busy = mFrameCallback(mScreenshotDone, cancel, mFrameCallbackData, failed);
    mFailed = failed;
    return busy;
  }
};

} // namespace tasklibtest
