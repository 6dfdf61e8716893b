#include <TaskCore/AnnotationModel.h>
#include <TaskCore/GetRasterIdFunctor.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include "ContentModelsTestSupport.h"
#include "FakeGuiServices.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QUndoStack>

#include <functional>
#include <memory>

namespace {

using kv::client::AnnotationModel;
using qz::qzAnnotationRaster;
using qz::qzAnnotationText;
using qz::qzAnnotationView;

qz::qzPointer<qz::qzAnnotationInterface> Text(const char* name, float heightEm = 1.0f) {
  auto* text = new qzAnnotationText();
  text->SetName(name);
  text->setText(name);
  text->mDefaultTextProperties.setFontHeightEm(heightEm);
  return text;
}

qz::qzPointer<qz::qzAnnotationInterface> Raster(const char* name, const char* id, float width,
                                                 float height) {
  auto* raster = new qzAnnotationRaster();
  raster->SetName(name);
  raster->mRasterName = id;
  raster->mSizeEm = Wm4::Vector2<float>(width, height);
  return raster;
}

/// The map form of a view on a plane through (1, 2, 3) with x along y and
/// normal along x, holding the annotations given.
QVariantMap ViewMap(std::vector<qz::qzPointer<qz::qzAnnotationInterface>> annotations) {
  qzAnnotationView view;
  view.SetName("view");
  view.mOrigin = Wm4::Vector3<float>(1, 2, 3);
  view.mNormal = Wm4::Vector3<float>(1, 0, 0);
  view.mAxis = Wm4::Vector3<float>(0, 1, 0);
  view.mAnnotations = std::move(annotations);
  qz::qzVariant::qzVariantMapImpl form;
  view.toVariantMap(form);
  QVariantMap map;
  form.toQVariantMap(map);
  return map;
}

QVariantMap Stored(const QVariantList& views) {
  return {{"annotationVersion", 1}, {"annotationViews", views}};
}

/// Counts each emission of one signal.
class SignalCounter {
public:
  template <class Signal> SignalCounter(const AnnotationModel* model, Signal signal) {
    QObject::connect(model, signal, &mContext, [this] { ++mCount; });
  }
  int count() const { return mCount; }

private:
  QObject mContext;
  int mCount = 0;
};

class AnnotationModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    querytest::EnsureApplication();
    mContainer = std::make_unique<kv::asset::Container>();
    mModel = contenttest::Add(*mContainer, new AnnotationModel());
    mModel->initializeWithServices(&mBundle);
  }

  /// A model of its own, outside the container, with the same services.
  std::unique_ptr<AnnotationModel> loose(bool withServices = true) {
    auto model = std::make_unique<AnnotationModel>();
    if (withServices) model->initializeWithServices(&mBundle);
    return model;
  }

  QUndoStack& stack() { return mCommon.mManager.editUndoStack(); }
  unsigned int displayId(std::size_t index) {
    for (const auto& [id, view] : mGui.mDisplayed)
      if (view.get() == mModel->getAnnotationView(index)) return id;
    return 0;
  }

  contenttest::ActionServices mCommon;
  contenttest::FakeGuiServices mGui;
  kv::client::ServicesInterface mBundle{&mCommon, &mGui};
  std::unique_ptr<kv::asset::Container> mContainer;
  AnnotationModel* mModel = nullptr;
};

TEST(AnnotationRasterId, DigestAndLittleEndianSizeInBase64) {
  const QByteArray png = AnnotationModel::ComputeResourceRasterId("abc", "png");
  EXPECT_EQ(png, "annot_raster_qZk+NkcGgWq6PiVxeFDCbJzQ2J0DAAAA.png");
  const QByteArray jpg = AnnotationModel::ComputeResourceRasterId("abc", "jpg");
  EXPECT_EQ(jpg.left(jpg.lastIndexOf('.')), png.left(png.lastIndexOf('.')));
  EXPECT_TRUE(jpg.endsWith(".jpg"));
}

TEST_F(AnnotationModelTest, ReadingTable) {
  const QVariantMap empty = ViewMap({});
  const QVariantMap two = ViewMap({Text("T1"), Text("T2")});
  const QVariantMap broken{{"ver", "1.0"}};
  struct Case {
    const char* what;
    QVariantMap map;
    bool read;
    std::vector<const char*> names;
    const char* warning;
  };
  const Case cases[] = {
      {"the list wins over the single view",
       {{"annotationVersion", 1},
        {"annotationViews", QVariantList{ViewMap({Text("A")})}},
        {"annotationView", ViewMap({Text("B")})}},
       true,
       {"A"},
       nullptr},
      {"the older single view", {{"annotationVersion", 1}, {"annotationView", ViewMap({Text("B")})}},
       true, {"B"}, nullptr},
      {"no views at all", {{"annotationVersion", 0}}, true, {}, nullptr},
      {"no version", {{"annotationViews", QVariantList{ViewMap({Text("A")})}}}, false, {}, nullptr},
      {"a newer version", {{"annotationVersion", 2}}, false, {},
       "Fail to load AnnotationModel, incompatible version"},
      {"empty views skipped, two annotations kept, other values skipped",
       Stored({empty, two, 5, "text", ViewMap({Raster("R", "r.png", 1, 1)})}), true, {"T1", "R"},
       nullptr},
      {"a view that does not convert stops the reading, what came before stays",
       Stored({ViewMap({Text("A")}), broken, ViewMap({Text("C")})}), false, {"A"},
       "Fail to load AnnotationModel, conversion failed"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    AnnotationModel model;
    const contenttest::ModifiedCounter modified(&model);
    const SignalCounter counted(&model, &AnnotationModel::annotationCountChanged);
    const qztest::LogCapture log;
    EXPECT_EQ(model.fromVariantMap(contenttest::ThroughJson(test.map)), test.read);
    ASSERT_EQ(model.getAnnotationCount(), test.names.size());
    for (std::size_t i = 0; i < test.names.size(); ++i)
      EXPECT_EQ(model.getAnnotationName(i), test.names[i]);
    EXPECT_EQ(log.has(qz::WARNING, "", "Fail to load AnnotationModel"), test.warning != nullptr);
    if (test.warning) {
      EXPECT_EQ(log.count(test.warning), 1);
    }
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(counted.count(), 0);
  }
}

TEST_F(AnnotationModelTest, AddPositionsAndRefusals) {
  struct Case {
    int position;
    int index;
  };
  const Case cases[] = {{0, 0}, {-5, 0}, {1, 1}, {2, 2}, {99, 2}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.position);
    auto model = loose();
    ASSERT_EQ(model->addAnnotation(ViewMap({Text("X")}), 0), 0);
    ASSERT_EQ(model->addAnnotation(ViewMap({Text("Y")}), 1), 1);
    EXPECT_EQ(model->addAnnotation(ViewMap({Text("new")}), test.position), test.index);
    EXPECT_EQ(model->getAnnotationName(std::size_t(test.index)), "new");
    EXPECT_EQ(model->getAnnotationCount(), 3u);
  }

  auto model = loose();
  const contenttest::ModifiedCounter modified(model.get());
  const SignalCounter counted(model.get(), &AnnotationModel::annotationCountChanged);
  for (const QVariantMap& refused :
       {ViewMap({}), ViewMap({Text("A"), Text("B")}), QVariantMap{{"ver", "x"}}, QVariantMap()})
    EXPECT_EQ(model->addAnnotation(refused, 0), -1);
  EXPECT_TRUE(model->isEmpty());
  EXPECT_EQ(modified.count(), 0);
  EXPECT_EQ(counted.count(), 0);
  EXPECT_EQ(model->addAnnotation(ViewMap({Text("A")}), 0), 0);
  EXPECT_EQ(modified.count(), 1);
  EXPECT_EQ(counted.count(), 1);
}

TEST_F(AnnotationModelTest, RemoveHandsBackTheViewAndDropsItsDisplay) {
  mModel->addAnnotation(ViewMap({Text("A")}), 0);
  mModel->addAnnotation(ViewMap({Raster("B", "b.png", 1, 1)}), 1);
  mModel->setDisplayIn3D(true);
  ASSERT_EQ(mGui.mDisplayed.size(), 2u);

  QVariantMap removed{{"stale", 1}};
  mModel->removeAnnotation(std::size_t(0), &removed);
  EXPECT_FALSE(removed.contains("stale"));
  EXPECT_EQ(removed.value("annotations").toList().value(0).toMap().value("name"), "A");
  EXPECT_EQ(mModel->getAnnotationCount(), 1u);
  EXPECT_EQ(mGui.mDisplayed.size(), 1u);

  mModel->removeAnnotation(-1, &removed);
  mModel->removeAnnotation(std::size_t(5), nullptr);
  EXPECT_EQ(mModel->getAnnotationCount(), 1u);
  EXPECT_EQ(mModel->getAnnotationName(99), QString());
  EXPECT_EQ(mModel->getAnnotationView(99), nullptr);
  mModel->removeAnnotation(0, nullptr);
  EXPECT_TRUE(mModel->isEmpty());
  EXPECT_TRUE(mGui.mDisplayed.empty());
}

TEST_F(AnnotationModelTest, FlagsActOnChangeOnly) {
  using Getter = bool (AnnotationModel::*)(std::size_t) const;
  using Setter = void (AnnotationModel::*)(std::size_t, const bool&);
  struct Case {
    const char* what;
    Getter get;
    Setter set;
    bool orientationSignal;
  };
  const Case cases[] = {
      {"orientation", &AnnotationModel::isAnnotationOrientationLocked,
       &AnnotationModel::setAnnotationOrientationLocked, true},
      {"scale", &AnnotationModel::isAnnotationScaleLocked,
       &AnnotationModel::setAnnotationScaleLocked, false},
      {"depth test", &AnnotationModel::isIgnoreZTest, &AnnotationModel::setIgnoreZTest, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    auto model = loose();
    model->addAnnotation(ViewMap({Text("A")}), 0);
    const contenttest::ModifiedCounter modified(model.get());
    const SignalCounter orientation(model.get(),
                                    &AnnotationModel::annotationOrientationLockedChangedAt);
    const SignalCounter scalable(model.get(), &AnnotationModel::annotationScalableChangedAt);
    mGui.mRecomputed.clear();

    EXPECT_FALSE((model.get()->*test.get)(0));
    (model.get()->*test.set)(0, false);
    EXPECT_EQ(modified.count(), 0);
    (model.get()->*test.set)(0, true);
    (model.get()->*test.set)(0, true);
    (model.get()->*test.set)(7, true);
    EXPECT_TRUE((model.get()->*test.get)(0));
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(orientation.count(), test.orientationSignal ? 1 : 0);
    EXPECT_EQ(scalable.count(), test.orientationSignal ? 0 : 1);
    EXPECT_EQ(mGui.mRecomputed.size(), 1u);
    (model.get()->*test.set)(0, false);
    EXPECT_FALSE((model.get()->*test.get)(0));
    EXPECT_EQ(modified.count(), 2);
  }

  // Without services there is nothing to ask or change.
  auto bare = loose(false);
  bare->addAnnotation(ViewMap({Text("A")}), 0);
  bare->setAnnotationScaleLocked(0, true);
  bare->initializeWithServices(&mBundle);
  EXPECT_FALSE(bare->isAnnotationScaleLocked(0));
}

TEST_F(AnnotationModelTest, ScalingTable) {
  struct Case {
    const char* what;
    std::vector<float> factors;
    float width, height;
    bool modified;
  };
  const Case cases[] = {
      {"doubled", {2.0f}, 4.0f, 6.0f, true},
      {"by zero", {0.0f}, 2.0f, 3.0f, false},
      {"negative", {-1.0f}, 2.0f, 3.0f, false},
      {"a factor list of another length", {2.0f, 2.0f}, 2.0f, 3.0f, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    auto model = loose();
    model->addAnnotation(ViewMap({Raster("R", "r.png", 2, 3)}), 0);
    const contenttest::ModifiedCounter modified(model.get());
    model->scaleAnnotationContent({0}, test.factors);
    const auto& raster =
        dynamic_cast<const qzAnnotationRaster&>(*model->getAnnotationView(0)->mAnnotations[0]);
    EXPECT_FLOAT_EQ(raster.mSizeEm.X(), test.width);
    EXPECT_FLOAT_EQ(raster.mSizeEm.Y(), test.height);
    EXPECT_EQ(modified.count(), test.modified ? 1 : 0);
  }

  // Texts scale their default style and every style of their own.
  QVariantMap textView;
  {
    auto text = Text("T", 1.0f);
    auto& annotation = static_cast<qzAnnotationText&>(*text);
    qzAnnotationText::TextSegment own("big", qzAnnotationText::SEGMENT_STANDARD);
    own.setTextProperties(qzAnnotationText::TextProperties("Arial", 2.0f));
    annotation.mLines.push_back({own});
    textView = ViewMap({text});
  }
  auto model = loose();
  model->addAnnotation(textView, 0);
  model->scaleAnnotationContent({0}, {1.5f});
  const auto& text =
      dynamic_cast<const qzAnnotationText&>(*model->getAnnotationView(0)->mAnnotations[0]);
  EXPECT_FLOAT_EQ(text.mDefaultTextProperties.getFontHeightEm(), 1.5f);
  ASSERT_TRUE(text.mLines.back().front().getTextProperties());
  EXPECT_FLOAT_EQ(text.mLines.back().front().getTextProperties()->getFontHeightEm(), 3.0f);

  std::vector<float> neutral{7.0f};
  model->scaleAnnotationContentDummyGetter({0, 3, 4}, neutral);
  EXPECT_EQ(neutral, (std::vector<float>{7.0f, 1.0f, 1.0f}));
}

TEST_F(AnnotationModelTest, ScalingADisplayedSelectionKeepsItSelected) {
  mModel->addAnnotation(ViewMap({Raster("R", "r.png", 2, 3)}), 0);
  mModel->addAnnotation(ViewMap({Raster("S", "s.png", 2, 3)}), 1);
  mModel->setDisplayIn3D(true);
  mModel->setAnnotationSelected({0}, true, true);
  ASSERT_TRUE(mModel->isAnnotationSelected(0));
  const SignalCounter selection(mModel, &AnnotationModel::annotationSelectionChanged);

  mModel->scaleAnnotationContent({0, 1}, {2.0f, 2.0f});
  EXPECT_EQ(selection.count(), 1);
  EXPECT_TRUE(mModel->isAnnotationSelected(0));
  EXPECT_FALSE(mModel->isAnnotationSelected(1));
  EXPECT_EQ(mModel->getAnnotationSelectedCount(), 1);
  EXPECT_EQ(mGui.mDisplayed.size(), 2u);
}

TEST_F(AnnotationModelTest, SelectionAndFocusGoByDisplayId) {
  mModel->addAnnotation(ViewMap({Text("A")}), 0);
  mModel->addAnnotation(ViewMap({Text("B")}), 1);
  mModel->addAnnotation(ViewMap({Text("C")}), 2);
  EXPECT_FALSE(mModel->isAnnotationSelected(0));
  mModel->gotoAnnotationView(0, 500, true);
  EXPECT_TRUE(mGui.mFocused.empty()) << "nothing on screen yet";

  mModel->setDisplayIn3D(true);
  mModel->setAnnotationSelected({0, 2, 9}, true, false);
  EXPECT_EQ(mModel->getAnnotationSelectedCount(), 2);
  EXPECT_TRUE(mModel->isAnnotationSelected(2));
  mModel->setAnnotationSelected({1}, true, true);
  EXPECT_EQ(mModel->getAnnotationSelectedCount(), 1);
  EXPECT_TRUE(mModel->isAnnotationSelected(1));
  mModel->setAnnotationSelected({1}, false, false);
  EXPECT_EQ(mModel->getAnnotationSelectedCount(), 0);
  EXPECT_FALSE(mModel->isAnnotationSelected(99));

  mModel->gotoAnnotationView(1, 500, true);
  mModel->gotoAnnotationView(9, 500, true);
  ASSERT_EQ(mGui.mFocused.size(), 1u);
  EXPECT_EQ(mGui.mFocused[0], (contenttest::FakeGuiServices::Focus{displayId(1), 500, true}));
}

TEST_F(AnnotationModelTest, DisplayedMovesBecomeOneUndoStepEach) {
  mModel->setDisplayIn3D(true);
  mModel->setDisplayIn3D(true);
  mModel->addAnnotation(ViewMap({Text("A")}), 0);
  mModel->addAnnotation(ViewMap({Text("B")}), 1);
  ASSERT_EQ(mGui.mDisplayed.size(), 2u);
  ASSERT_EQ(mGui.mListeners,
            (std::vector<contenttest::FakeGuiServices::Listener>{{mModel, true}}));

  QVector3D start;
  mModel->getAnnotationWorldPosition(1, start);
  EXPECT_EQ(start, QVector3D(1, 2, 3)) << "the anchor at the plane's origin";
  const QVector3D moved(1, 5, -4);
  emit mGui.annotationMoved(start, moved, displayId(1), 0);
  EXPECT_EQ(stack().count(), 1);
  QVector3D now;
  mModel->getAnnotationWorldPosition(1, now);
  EXPECT_TRUE(qFuzzyCompare(now, moved)) << now.x() << " " << now.y() << " " << now.z();

  stack().undo();
  mModel->getAnnotationWorldPosition(1, now);
  EXPECT_TRUE(qFuzzyCompare(now, start));
  stack().redo();
  mModel->getAnnotationWorldPosition(1, now);
  EXPECT_TRUE(qFuzzyCompare(now, moved));
  mModel->getAnnotationWorldPosition(0, now);
  EXPECT_EQ(now, start) << "the other annotation stays";

  // Unknown display ids and a hidden model take no step.
  emit mGui.annotationMoved(start, moved, 77, 0);
  mModel->setDisplayIn3D(false);
  EXPECT_TRUE(mGui.mDisplayed.empty());
  EXPECT_EQ(mGui.mListeners.back(), (contenttest::FakeGuiServices::Listener{mModel, false}));
  emit mGui.annotationMoved(start, moved, 1, 0);
  EXPECT_EQ(stack().count(), 1);

  // Once the container is gone, the step does nothing.
  mContainer.reset();
  stack().undo();
  stack().redo();
}

TEST_F(AnnotationModelTest, RereadingADisplayedModelReplacesItsDisplays) {
  mModel->addAnnotation(ViewMap({Text("A")}), 0);
  mModel->addAnnotation(ViewMap({Text("B")}), 1);
  mModel->setDisplayIn3D(true);
  ASSERT_TRUE(mModel->fromVariantMap(Stored({ViewMap({Text("C")})})));
  ASSERT_EQ(mGui.mDisplayed.size(), 1u);
  EXPECT_EQ(mGui.mDisplayed.begin()->second.get(), mModel->getAnnotationView(0));

  ASSERT_FALSE(mModel->fromVariantMap(QVariantMap{{"annotationVersion", 9}}));
  EXPECT_EQ(mGui.mDisplayed.size(), 1u) << "a refused form changes nothing";

  // Other services take the displays over.
  contenttest::FakeGuiServices other;
  kv::client::ServicesInterface otherBundle{&mCommon, &other};
  mModel->initializeWithServices(&otherBundle);
  EXPECT_TRUE(mGui.mDisplayed.empty());
  EXPECT_EQ(other.mDisplayed.size(), 1u);
  mModel->initializeWithServices(&mBundle);
  EXPECT_TRUE(other.mDisplayed.empty());

  // Destroying the model removes its displays.
  delete mModel;
  EXPECT_TRUE(mGui.mDisplayed.empty());
}

TEST_F(AnnotationModelTest, ReferencedRastersIncludeChildren) {
  auto parent = Raster("P", "p.png", 1, 1);
  parent->editSubAnnots().push_back({Raster("child", "c.png", 1, 1), qz::qzAnnotationInterface::ANCHOR_BL});
  parent->editSubAnnots().push_back({Text("label"), qz::qzAnnotationInterface::ANCHOR_TL});
  mModel->addAnnotation(ViewMap({parent}), 0);
  mModel->addAnnotation(ViewMap({Raster("Q", "p.png", 1, 1)}), 0);
  mModel->addAnnotation(ViewMap({Raster("nameless", "", 1, 1)}), 0);
  mModel->addAnnotation(ViewMap({Text("T")}), 0);
  kv::asset::Content::tContentIdVector ids;
  kv::asset::tResourceIdSet resources;
  mModel->getAggregatedContentsAndReferencedResources(ids, resources);
  EXPECT_EQ(resources, (kv::asset::tResourceIdSet{"c.png", "p.png"}));
}

TEST_F(AnnotationModelTest, StoredFormRoundTripAndEveryCut) {
  mModel->addAnnotation(ViewMap({Text("A")}), 0);
  mModel->addAnnotation(ViewMap({Raster("B", "b.png", 2, 3)}), 1);
  const QVariantMap written = contenttest::Written(*mModel);
  const QVariantMap stored = contenttest::ThroughJson(written);
  AnnotationModel read;
  ASSERT_TRUE(read.fromVariantMap(stored));
  EXPECT_EQ(contenttest::ThroughJson(contenttest::Written(read)), stored);
  ASSERT_EQ(read.getAnnotationCount(), 2u);
  EXPECT_EQ(read.getAnnotationName(1), "B");

  // Each key of each view and annotation left out in turn: read or
  // refused, never more views than stored.
  const qztest::LogCapture quiet;
  const QVariantList views = written.value("annotationViews").toList();
  for (int v = 0; v < views.size(); ++v) {
    const QVariantMap view = views[v].toMap();
    std::vector<QVariantMap> cuts;
    for (const QString& key : view.keys()) {
      QVariantMap cut = view;
      cut.remove(key);
      cuts.push_back(cut);
    }
    const QVariantMap annotation = view.value("annotations").toList().value(0).toMap();
    for (const QString& key : annotation.keys()) {
      QVariantMap cut = annotation;
      cut.remove(key);
      QVariantMap withCut = view;
      withCut["annotations"] = QVariantList{cut};
      cuts.push_back(withCut);
    }
    for (const QVariantMap& cut : cuts) {
      QVariantList changed = views;
      changed[v] = cut;
      AnnotationModel model;
      model.fromVariantMap(Stored(changed));
      EXPECT_LE(model.getAnnotationCount(), 2u);
    }
  }

  std::string text;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(written, text, false));
  for (std::size_t length = 0; length < text.size(); ++length) {
    QVariantMap cut;
    if (!qz::json::Json2Qt::Convert(text.data(), length, cut)) continue;
    AnnotationModel model;
    model.fromVariantMap(cut);
    QVariantMap again;
    model.toVariantMap(again);
  }
}

} // namespace
