// The library's start-up and hardware report, in a program of their own:
// they begin from a process in which nothing has initialised the library.

#include <qzGlView/qzGlViewInit.h>
#include <qzGlView/qzLoaderWidget.h>

#include <qzOpenCL/qzOpenCL.h>
#include <qzSystem/qzVariantListImpl.h>

#include <QFile>
#include <QImage>
#include <QMetaType>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>

#include "../WidgetPaint.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using qz::qzVariant;

bool paints(QWidget& widget) { return qztest::paintedBounds(qztest::paintWidget(widget)).isValid(); }

// The runtimes the probes load and unload are pinned in memory: their
// process-wide allocations (made once per load) would otherwise be reported
// as leaks under the leak checker; pinned, they stay reachable.
void pinRuntimes() {
  for (const char* runtime : {"libOpenCL.so.1", "libpocl.so.2", "libvulkan.so.1", "libvulkan_lvp.so"}) {
    dlopen(runtime, RTLD_NOW | RTLD_NODELETE);
  }
}

// Runs first (gtest keeps the order of a file): the whole life cycle from
// an uninitialised library.
TEST(GlViewLifeCycle, NestedStartUpAndAStartUpAfterTheLastTermination) {
  pinRuntimes();
  ASSERT_TRUE(QFile::exists(":/loaderFrames/loaderFrames/loader_00097.png"));
  ASSERT_FALSE(qz::opencl::HasOpenCLSupport());

  qz::initializeQzGlView();
  EXPECT_NE(QMetaType::type("qzCameraFrame"), QMetaType::UnknownType);
  EXPECT_TRUE(qz::opencl::HasOpenCLSupport());
  qz::initializeQzGlView();
  QWidget parent;
  {
    qz::LoaderWidget loader(&parent);
    loader.resize(32, 32);
    qz::terminateQzGlView();
    EXPECT_TRUE(qz::opencl::HasOpenCLSupport());
    EXPECT_TRUE(paints(loader));
    EXPECT_TRUE(QFile::exists(":/resources/checker.png"));

    qz::terminateQzGlView();
    EXPECT_FALSE(qz::opencl::HasOpenCLSupport());
    EXPECT_FALSE(paints(loader));
    EXPECT_FALSE(QFile::exists(":/resources/checker.png"));
  }

  // A start-up after the last termination finds the images again.
  qz::initializeQzGlView();
  EXPECT_TRUE(QFile::exists(":/resources/spectre.png"));
  EXPECT_TRUE(QFile::exists(":/resources/rounded_border.png"));
  qz::LoaderWidget loader(&parent);
  loader.resize(32, 32);
  EXPECT_TRUE(paints(loader));
  EXPECT_TRUE(qz::opencl::HasOpenCLSupport());
  qz::terminateQzGlView();
}

TEST(GlViewHardwareReport, SectionsFollowTheEntryRule) {
  pinRuntimes();
  // The report's OpenGL part reads the context current on this thread.
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  ASSERT_TRUE(context.create());
  ASSERT_TRUE(context.makeCurrent(&surface));

  qz::qzVariant::qzVariantMapImpl report;
  report["OpenGL"].setType(qzVariant::MAP).editMap()["extra"] = "kept";
  report["Vulkan"] = "not a map";
  report["OpenCL"].setType(qzVariant::MAP).editMap()["old"] = 1;
  report["mine"] = true;

  // Without the probe library initialised: no OpenCL.
  qz::GenerateHardwareReport(report, true);
  EXPECT_EQ(report["mine"].getType(), qzVariant::BOOL);
  ASSERT_EQ(report["OpenGL"].getType(), qzVariant::MAP);
  EXPECT_EQ(report["OpenGL"].getMap().find("extra")->second.getString(), "kept");
  EXPECT_TRUE(report["OpenGL"].getMap().contains("gpu"));
  EXPECT_NE(report["OpenGL"].getMap().find("version")->second.getString(), "");
  ASSERT_EQ(report["Vulkan"].getType(), qzVariant::MAP);
  EXPECT_TRUE(report["Vulkan"].getMap().contains("version"));
  EXPECT_EQ(report["OpenCL"].getType(), qzVariant::UNKNOWN);
  EXPECT_TRUE(report.contains("RAM") || report.contains("OS"));

  // Initialised, the installed runtime (pocl) gives a list of devices.
  report["OpenCL"].setType(qzVariant::MAP).editMap()["old"] = 1;
  qz::initializeQzGlView();
  qz::GenerateHardwareReport(report, true);
  ASSERT_EQ(report["OpenCL"].getType(), qzVariant::LIST);
  ASSERT_GE(report["OpenCL"].getList().size(), 1u);
  EXPECT_EQ(report["OpenCL"].getList()[0].getType(), qzVariant::MAP);
  EXPECT_EQ(report["OpenGL"].getMap().find("extra")->second.getString(), "kept");
  qz::terminateQzGlView();
  context.doneCurrent();
}

} // namespace
