/*
 * Follows a presentation task from creation to removal and checks what it does to the view around
 * it. Activating the task selects a slide, applies its visual and camera contexts, sends the area
 * ratio and draws the legend; deactivating takes the legend and selection back. The fakes of the
 * fixture record these calls, so a test clears the record just before the step it measures.
 * Settings that activation reads, such as legend flags, resize mode and view size, are made before
 * the task is activated.
 */
#include <LumerisTasks/PresentationContainer.h>

#include <Drawing/PrimitiveImage.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/PrimitiveRectangle.h>
#include <Drawing/PrimitiveText.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/LegendModel.h>

#include <qzGlView/qzQtUtils.h>

#include "QzLogCapture.h"
#include "support/PresentationFixture.h"

#include <QCryptographicHash>
#include <QPixmap>

namespace {

using kv::client::ColorBucketModel;
using kv::client::ColorsModel;
using kv::client::LegendModel;
using kv::client::PresentationTask;
using kv::client::SlideModel;

class PresentationTaskTest : public tasklibtest::PresentationFixture {};

TEST_F(PresentationTaskTest, NewContainerTable) {
  struct Case {
    const char* name;
    QVariantList defaultRatio;
    int width;
    int height;
    float areaRatio;
  };
  // The default ratio must have exactly two parts, unlike a saved settings record, where a third
  // part is dropped and the first two are used. 4:0 is kept as given but counts as unset for the
  // view, so the area ratio is -1.
  const Case cases[] = {
      {"two parts", {4, 3}, 4, 3, 4.0f / 3.0f},
      {"three parts ignored", {4, 3, 1}, -1, 1, -1},
      {"zero height is unset", {4, 0}, 4, 0, -1},
      {"a ratio too wide is refused", {1, 2000000000}, -1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before serve(), because the new container takes its ratio from these defaults.
    mCommon.mDefaults = {{"aspectratio", c.defaultRatio}};
    PresentationTask* task = serve();
    ASSERT_TRUE(task);
    kv::asset::Container* container = task->editContainer();
    EXPECT_EQ(container->getApplicationVersion(), "1.1");
    EXPECT_EQ(container->getName(), "Presentation task");
    ASSERT_EQ(slides(*task).size(), 1u);
    EXPECT_TRUE(container->getContent<SlideModel>(slides(*task).front()));
    // The first slide belongs to the new container and is not an edit the user could undo.
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(task->getAspectRatio().X(), c.width);
    EXPECT_EQ(task->getAspectRatio().Y(), c.height);
    EXPECT_TRUE(container->getContent<kv::client::ApplicableConf>(task->getApplicableConfId()));

    // Cleared so that front() is the first ratio this activation sends.
    mGui.mRatios.clear();
    task->setTaskActive(true);
    ASSERT_FALSE(mGui.mRatios.empty());
    EXPECT_FLOAT_EQ(mGui.mRatios.front(), c.areaRatio);
    task->setTaskActive(false);
  }
}

TEST_F(PresentationTaskTest, RefusedContainerKeepsTheVisualContextItFound) {
  auto* container = new kv::asset::Container();
  container->setApplicationType("PresentationTask");
  ASSERT_TRUE(mSession.addContainer(container, -1));
  // The context for this container exists before the task does, so the task's own attempt to
  // create one fails.
  ASSERT_TRUE(mContext.createVisualContext(container->getContainerId()));
  qztest::LogCapture log;
  EXPECT_FALSE(mLibrary->instantiateTask(container));
  EXPECT_EQ(log.count("Unable to create visual context"), 1);
  // The refused task must not remove a context it didn't create, or the earlier holder would lose
  // it.
  EXPECT_EQ(mContext.mVisualContexts.count(container->getContainerId()), 1u);
}

TEST_F(PresentationTaskTest, SelectionTable) {
  PresentationTask* task = serve();
  const QByteArray first = slides(*task).front();
  const QByteArray second = addSlide(*task);
  task->setTaskActive(true);
  EXPECT_EQ(task->getSelectedSlideIds(), (std::vector<QByteArray>{first}));

  // The same selection changes nothing unless forced.
  mContext.mCalls.clear();
  task->setSelectedSlides({first}, false);
  EXPECT_TRUE(mContext.mCalls.isEmpty());
  // Forcing applies the slide's contexts again even though the selection is the same.
  task->setSelectedSlides({first}, true);
  EXPECT_TRUE(mContext.mCalls.contains("visual " + first));

  // With several slides selected, the one listed first supplies the visual context and the camera.
  task->setSelectedSlides({second, first}, false);
  auto* slide = task->editContainer()->getContent<SlideModel>(second);
  EXPECT_TRUE(slide->isSelected());
  EXPECT_TRUE(mContext.mCalls.contains("visual " + second));
  EXPECT_TRUE(mContext.mCalls.contains("camera " + slide->getCameraId()));

  mContext.mCalls.clear();
  mGui.mStatus.clear();
  // With nothing selected the view falls back to the presentation itself: the container's visual
  // context comes first, its applicable configuration is applied too, and the status text is
  // blanked.
  task->setSelectedSlides({}, false);
  EXPECT_EQ(mContext.mCalls.first(), "visual " + task->getContainerId());
  EXPECT_TRUE(mContext.mCalls.contains("conf " + task->getApplicableConfId()));
  EXPECT_EQ(mGui.mStatus, (QStringList{"|1750"}));
  EXPECT_FALSE(slide->isSelected());

  // Reactivation brings back the selection of the last deactivation.
  task->setSelectedSlides({second}, false);
  // Deactivation empties the selection but remembers it, so the second slide comes back below and
  // not the first, which a new task would select.
  task->setTaskActive(false);
  EXPECT_TRUE(task->getSelectedSlideIds().empty());
  task->setTaskActive(true);
  EXPECT_EQ(task->getSelectedSlideIds(), (std::vector<QByteArray>{second}));
  task->setTaskActive(false);
}

TEST_F(PresentationTaskTest, DescriptionStaysUntilAnotherSlideReplacesIt) {
  PresentationTask* task = serve();
  const QByteArray first = slides(*task).front();
  const QByteArray second = addSlide(*task);
  kv::asset::Container* container = task->editContainer();
  for (const auto& [id, text] : {std::pair{first, "First"}, std::pair{second, "Second"}}) {
    auto* slide = container->getContent<SlideModel>(id);
    slide->setDescription(text);
    // The description goes to the status line only when the slide's legend asks for it, so both
    // slides need this flag.
    container->getContent<LegendModel>(slide->getLegendId())
        ->setLegendConfiguration(LegendModel::LEGEND_DESCRIPTION);
  }
  task->setTaskActive(true);
  ASSERT_FALSE(mGui.mStatus.isEmpty());
  EXPECT_EQ(mGui.mStatus.last(), "First|0");
  mGui.mStatus.clear();
  // Dropping the active slide and selecting the same one again must neither blank the description
  // nor send it twice.
  task->setActiveSlide(QByteArray());
  task->setSelectedSlides({first}, false);
  EXPECT_TRUE(mGui.mStatus.isEmpty());
  task->setSelectedSlides({second}, false);
  EXPECT_EQ(mGui.mStatus.last(), "Second|0");
  // The new description replaces the old one directly. The blank text, sent when the selection
  // becomes empty, must not appear in between.
  EXPECT_FALSE(mGui.mStatus.contains("|1750"));
  task->setTaskActive(false);
}

/// A legend of the first slide with `names` as colour entries.
LegendModel* FillLegend(kv::asset::Container& container, const SlideModel& slide,
                        const QStringList& names, LegendModel::LegendConfigurations flags,
                        int anchors) {
  auto* legend = container.getContent<LegendModel>(slide.getLegendId());
  auto* colors = container.getContent<ColorsModel>(slide.getColorsId());
  // States count up from 1 in the order of the names, so each entry gets a different one.
  int state = 1;
  for (const QString& name : names) {
    auto* bucket = new ColorBucketModel();
    bucket->setName(name);
    bucket->setVisualState(state++);
    // Added to the container before its id goes into the colors list, so the list never names a
    // content the container doesn't hold.
    EXPECT_TRUE(container.addContent(bucket, nullptr, false));
    colors->push_back(bucket->getContentId());
  }
  legend->setLegendConfiguration(flags);
  // Color entries and title get the same anchors. The parameters are read, changed and written
  // back, which keeps their other values.
  for (auto part : {LegendModel::LEGEND_COLOR, LegendModel::LEGEND_TITLE}) {
    LegendModel::Parameters parameters = legend->getParameters(part);
    parameters.anchors = anchors;
    legend->setParameters(part, parameters);
  }
  return legend;
}

// The background is the first item of a drawing with color entries. If that item is something
// else, the empty rectangle makes the comparison fail without a crash.
QRectF BackgroundOf(const kv::drawing::model::PrimitiveModel& drawing) {
  auto* rect = dynamic_cast<kv::drawing::model::PrimitiveRectangle*>(drawing.get(0));
  return rect ? rect->rect() : QRectF();
}

// The box keeps a margin of 28 units to the edges it is docked to and has the same size in both
// modes; only the canvas changes. In height mode, top left gives -1920 + 28 = -1892 and -960 + 28
// = -932, and bottom right gives x = 1919 - 750 - 28 = 1141. In width mode the canvas is half as
// large, so top left becomes -932 and -452.
TEST_F(PresentationTaskTest, LegendTable) {
  struct Case {
    const char* name;
    bool resizeMode;
    int anchors;
    QRectF box;
  };
  const int topLeft = LegendModel::ANCHOR_TOP | LegendModel::ANCHOR_LEFT;
  const int bottomRight = LegendModel::ANCHOR_BOTTOM | LegendModel::ANCHOR_RIGHT;
  // Canvas (-1920, -960) to (1919, 959), or (-960, -480) to (959, 479).
  const Case cases[] = {
      {"height mode, top left", false, topLeft, QRectF(-1892, -932, 750, 236)},
      {"height mode, bottom right", false, bottomRight,
       QRectF(1919 - 750 - 28, 959 - 236 - 28, 750, 236)},
      {"width mode, top left", true, topLeft, QRectF(-932, -452, 750, 236)},
      {"width mode, bottom right", true, bottomRight,
       QRectF(959 - 750 - 28, 479 - 236 - 28, 750, 236)},
  };
  // The box stays 750 units wide even with this name of 120 letters in it.
  const QString longName(120, QLatin1Char('W'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentationTask* task = serve();
    kv::asset::Container* container = task->editContainer();
    auto* slide = container->getContent<SlideModel>(slides(*task).front());
    FillLegend(*container, *slide, {"a", longName, "b"}, LegendModel::LEGEND_COLOR, c.anchors);
    mGui.mController.setResizeMode(c.resizeMode);
    task->setTaskActive(true);
    const kv::drawing::model::PrimitiveModel* drawing = task->getLegendDrawing();
    // One background and two items for each of the three entries, 7 in all.
    ASSERT_EQ(drawing->count(), 1 + 3 * 2);
    EXPECT_EQ(BackgroundOf(*drawing), c.box);
    task->setTaskActive(false);
  }
}

// The title sits above the colour entries, docked on its own anchors.
TEST_F(PresentationTaskTest, LegendTitleIsDrawnAfterTheEntries) {
  PresentationTask* task = serve();
  kv::asset::Container* container = task->editContainer();
  auto* slide = container->getContent<SlideModel>(slides(*task).front());
  slide->setName("Overview");
  FillLegend(*container, *slide, {"a"}, LegendModel::LEGEND_COLOR | LegendModel::LEGEND_TITLE,
             LegendModel::ANCHOR_TOP | LegendModel::ANCHOR_RIGHT);
  mGui.mController.setResizeMode(false);
  task->setTaskActive(true);
  const kv::drawing::model::PrimitiveModel* drawing = task->getLegendDrawing();
  // Background, two items for the one entry, then the title, which is therefore item 3 below.
  ASSERT_EQ(drawing->count(), 1 + 2 + 1);
  auto* title = dynamic_cast<kv::drawing::model::PrimitiveText*>(drawing->get(3));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->html(), "Overview");
  EXPECT_EQ(title->pos().y(), -960 + 28);
  // Right-docked: its right edge 28 units inside the canvas.
  EXPECT_EQ(title->pos().x() + title->width(), 1919 - 28);

  // Renaming the slide redraws the title.
  slide->setName("Details");
  // Fetched again because a redraw may replace the items, and the pointer from before the rename
  // must not be used.
  title = dynamic_cast<kv::drawing::model::PrimitiveText*>(drawing->get(3));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->html(), "Details");

  // Once inactive, edits to the legend draw nothing over another task's view.
  const int itemsBefore = mGui.mScene.items().size();
  task->setTaskActive(false);
  EXPECT_LT(mGui.mScene.items().size(), itemsBefore);
  const int itemsInactive = mGui.mScene.items().size();
  // Both this rename and the state change after it would redraw the legend of an active task.
  slide->setName("Later");
  container
      ->getContent<ColorBucketModel>(
          container->getContent<ColorsModel>(slide->getColorsId())->getContentList().front())
      ->setVisualState(3);
  EXPECT_EQ(drawing->count(), 0);
  EXPECT_EQ(mGui.mScene.items().size(), itemsInactive);
}

TEST_F(PresentationTaskTest, LegendPicturesAreNamedByTheirContent) {
  PresentationTask* task = serve();
  kv::asset::Container* container = task->editContainer();
  auto* slide = container->getContent<SlideModel>(slides(*task).front());
  FillLegend(*container, *slide, {"undefined", "checker"}, LegendModel::LEGEND_COLOR,
             LegendModel::ANCHOR_TOP | LegendModel::ANCHOR_LEFT);
  task->setTaskActive(true);
  // Rebuilds the id from the picture: SHA-1 of its base64 text, not of the raw PNG bytes, followed
  // by the length of that text in four bytes, lowest first, so 300 adds 2c 01 00 00. The 24 bytes
  // encode to 32 characters with no padding. Equal pictures thus share one id.
  const auto expectedId = [](const char* path) {
    const QByteArray text = qz::qzQtUtils::ConvertPixmapToBase64(QPixmap(path), "png").toUtf8();
    QByteArray key = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
    const quint32 size = static_cast<quint32>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
      key.append(static_cast<char>((size >> shift) & 0xff));
    return "img_" + key.toBase64() + ".png";
  };
  const kv::drawing::model::PrimitiveModel* drawing = task->getLegendDrawing();
  // Gathers only the pictures, in drawing order; the background and texts fail the cast and are
  // skipped.
  std::vector<QByteArray> used;
  for (int i = 0; i < drawing->count(); ++i)
    if (auto* image = dynamic_cast<kv::drawing::model::PrimitiveImage*>(drawing->get(i)))
      used.push_back(image->resourceId());
  const QByteArray undefined = expectedId(":/icons/icons/undefined.png");
  const QByteArray checker = expectedId(":/icons/icons/checker.png");
  EXPECT_EQ(used, (std::vector<QByteArray>{undefined, checker}));
  QByteArray bytes;
  // The id in the drawing must also lead to stored bytes in the container, or the picture could
  // not be found there.
  EXPECT_TRUE(container->getResource(undefined, bytes));
  EXPECT_FALSE(bytes.isEmpty());
  EXPECT_TRUE(container->getResource(checker, bytes));
  task->setTaskActive(false);
}

TEST_F(PresentationTaskTest, NothingToDrawTable) {
  struct Case {
    const char* name;
    LegendModel::LegendConfigurations flags;
    QSize view;
  };
  const Case cases[] = {
      {"neither colour nor title", LegendModel::LEGEND_DESCRIPTION, QSize(1000, 500)},
      {"view without height", LegendModel::LEGEND_COLOR | LegendModel::LEGEND_TITLE,
       QSize(1000, 0)},
      {"view without width", LegendModel::LEGEND_COLOR | LegendModel::LEGEND_TITLE, QSize(0, 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresentationTask* task = serve();
    kv::asset::Container* container = task->editContainer();
    auto* slide = container->getContent<SlideModel>(slides(*task).front());
    // The slide has a name and FillLegend adds an entry, so an empty drawing can only come from
    // the flags or the view size.
    slide->setName("Title");
    FillLegend(*container, *slide, {"a"}, c.flags, LegendModel::ANCHOR_TOP);
    mGui.mViewSize = c.view;
    task->setTaskActive(true);
    EXPECT_EQ(task->getLegendDrawing()->count(), 0);
    task->setTaskActive(false);
  }
}

// The sketch controller must not be left drawing a freed legend.
// The controller also lets go of a legend that clears itself on destruction, so
// the end result alone does not show who let go first: while the drawing tears its
// primitives down, none of its items may still be in the scene.
TEST_F(PresentationTaskTest, DestroyingAnActiveTaskTakesItsLegendBack) {
  const int itemsBefore = mGui.mScene.items().size();
  PresentationTask* task = serve();
  kv::asset::Container* container = task->editContainer();
  auto* slide = container->getContent<SlideModel>(slides(*task).front());
  FillLegend(*container, *slide, {"a", "b"}, LegendModel::LEGEND_COLOR, LegendModel::ANCHOR_TOP);
  task->setTaskActive(true);
  EXPECT_GT(mGui.mScene.items().size(), itemsBefore);
  kv::drawing::model::PrimitiveModel* drawing = task->getLegendDrawing();
  ASSERT_NE(drawing, nullptr);
  ASSERT_GT(drawing->count(), 2);
  // Starts below any real item count, so the test fails if neither signal arrives during the
  // removal.
  int mostItemsAtTeardown = -1;
  const auto record = [&] {
    mostItemsAtTeardown = std::max(mostItemsAtTeardown, int(mGui.mScene.items().size()));
  };
  // Watches both the removal of single primitives and the end of the model, and keeps the highest
  // item count seen. It must equal the count from before the task, which means the legend left the
  // scene first.
  QObject::connect(drawing, &kv::drawing::model::PrimitiveModel::primitiveRemoved, record);
  QObject::connect(drawing, &kv::drawing::model::PrimitiveModel::modelDestroyed, record);
  mGui.mRatios.clear();
  // The task is removed while still active, with no setTaskActive(false) before it, so its
  // destruction has to do the clean-up.
  ASSERT_TRUE(mLibrary->removeTask(container->getContainerId()));
  EXPECT_EQ(mostItemsAtTeardown, itemsBefore);
  EXPECT_EQ(mGui.mScene.items().size(), itemsBefore);
  // Going away must not send the view another area ratio, and no listener may stay registered.
  EXPECT_TRUE(mGui.mRatios.empty());
  EXPECT_EQ(mGui.mListeners, 0);
  // A resize makes the controller use whatever it still holds, so a pointer left to the freed
  // legend would be used here.
  mGui.mController.updateSize(QSize(800, 600));
}

} // namespace
