/*
 * Checks content models one at a time: their defaults, what their setters keep, which signals they
 * emit in what order, and how they read maps with missing, malformed or too new entries. Most
 * reading tests follow one path: a model writes a map, the test alters it or sends it through JSON
 * text, and fromVariantMap loads it into another model whose getters are compared with the
 * expected values. Signal logs, modification counters and log captures see only what happens after
 * they are set up, so where each is declared decides what it counts. Most tests are tables run in
 * one loop, with the case name put into the failure trace.
 */
#include <qzGlView/qzCameraFrame.h>

#include "ContentModelsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>

#include <cmath>
#include <functional>

namespace {

using kv::client::ApplicableConf;
using kv::client::ColorBucketModel;
using kv::client::CutPlaneModel;
using kv::client::ExportBucketModel;
using kv::client::LegendModel;
using kv::client::VisibilityModel;

class ContentModelsTest : public ::testing::Test {
protected:
  // Runs before each test body, so no test in this fixture has to call EnsureApplication itself.
  void SetUp() override { querytest::EnsureApplication(); }
};

/// The map `make` writes, with the keys changed as given.
template <class T>
QVariantMap Edited(const QVariantMap& changes, std::initializer_list<const char*> removed = {}) {
  // A default-constructed model supplies every key it writes itself, so a case lists only what
  // differs from that.
  T model;
  QVariantMap map = contenttest::Written(model);
  // Removal comes before insertion, so a key given in both arguments ends up present with its
  // changed value.
  for (const char* key : removed) map.remove(key);
  for (auto change = changes.begin(); change != changes.end(); ++change)
    map.insert(change.key(), change.value());
  return map;
}

TEST_F(ContentModelsTest, ColorBucketReading) {
  struct Case {
    const char* name;
    QVariantMap changes;
    // An initializer_list only points at its elements. They live as long as the table because each
    // Case is initialised in place by its braces; a Case kept longer than the table would point at
    // dead storage.
    std::initializer_list<const char*> removed;
    int visualState;
    QColor color;
  };
  // A stored visualState is used as it is. Without one the state follows from the colour: a
  // readable colour gives 3, and a missing or unreadable one gives 1 with an invalid QColor.
  // "#80ff0000" has its alpha first, so it reads as red with alpha 0x80 = 128.
  const Case cases[] = {
      {"red without visual state", {{"color", "#ff0000"}}, {"visualState"}, 3, QColor(255, 0, 0)},
      {"no colour, no visual state", {}, {"color", "visualState"}, 1, QColor()},
      {"a colour name", {{"color", "darkblue"}, {"visualState", 2}}, {}, 2, QColor(0, 0, 0x8b)},
      {"unreadable colour", {{"color", "nonsense"}}, {"visualState"}, 1, QColor()},
      {"alpha kept as read", {{"color", "#80ff0000"}}, {"visualState"}, 3, QColor(255, 0, 0, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColorBucketModel bucket;
    // Connected before the read, so the zero expected below means that loading a map does not
    // count as modifying the content.
    const contenttest::ModifiedCounter modified(&bucket);
    ASSERT_TRUE(bucket.fromVariantMap(Edited<ColorBucketModel>(c.changes, c.removed)));
    EXPECT_EQ(bucket.getVisualState(), c.visualState);
    EXPECT_EQ(bucket.getColor(), c.color);
    EXPECT_EQ(modified.count(), 0);
  }
  // Created after the loop, so the count below covers only the read of version 2. A missing
  // version is refused as well, unlike in VisibilityModel, where it is accepted.
  qztest::LogCapture capture;
  ColorBucketModel bucket;
  EXPECT_FALSE(bucket.fromVariantMap(Edited<ColorBucketModel>({{"ColorBucketModelVersion", 2}})));
  EXPECT_EQ(capture.count("Fail to load ColorBucketModel, incompatible version"), 1);
  EXPECT_FALSE(bucket.fromVariantMap(Edited<ColorBucketModel>({}, {"ColorBucketModelVersion"})));
}

TEST_F(ContentModelsTest, ColorBucketSetters) {
  ColorBucketModel bucket;
  EXPECT_EQ(bucket.getVisualState(), 1);
  EXPECT_FALSE(bucket.getColor().isValid());
  querytest::SignalLog log;
  log.listen(&bucket, &ColorBucketModel::colorChanged, "color");
  log.listen(&bucket, &ColorBucketModel::visualStateChanged, "state");
  log.listen(&bucket, &ColorBucketModel::contentModified, "modified");

  // The setter forces the colour opaque, while reading a map keeps the alpha, as the last case of
  // ColorBucketReading shows.
  bucket.setColor(QColor(10, 20, 30, 128));
  EXPECT_EQ(bucket.getColor(), QColor(10, 20, 30));
  // Compared before the alpha is forced: another alpha is a change again.
  bucket.setColor(QColor(10, 20, 30, 64));
  // Equal to the opaque colour already stored, so this call emits nothing, whereas the one with
  // alpha 64 before it did.
  bucket.setColor(QColor(10, 20, 30));
  bucket.setVisualState(3);
  bucket.setVisualState(3);
  // Two colour changes and one state change, each announced by contentModified first and the
  // specific signal second. ExportBucketModel emits its pair the other way round.
  EXPECT_EQ(log.names(), (std::vector<std::string>{"modified", "color", "modified", "color",
                                                   "modified", "state"}));
  const QVariantMap written = contenttest::Written(bucket);
  // 10, 20 and 30 are 0a, 14 and 1e in hexadecimal; the written name carries no alpha part.
  EXPECT_EQ(written.value("color").toString(), "#0a141e");
}

TEST_F(ContentModelsTest, VisibilityModel) {
  VisibilityModel model;
  EXPECT_TRUE(model.getContentList().empty());
  EXPECT_EQ(model.getBaseVisualState(), 0);
  EXPECT_EQ(model.getBaseColor(), QColor(Qt::transparent));
  EXPECT_EQ(model.getTypeName(), "visibility");

  struct Case {
    const char* name;
    QVariantMap map;
    bool result;
    int state;
    QColor color;
    const char* warning;
  };
  // The least that reads successfully: the list and its own version, without the model's version
  // or base values.
  const QVariantMap list = {{"orderedListVersion", 1}, {"list", QStringList{"L1"}}};
  QVariantMap full = list;
  full.insert("VisibilityModelVersion", 1);
  full.insert("baseVisualState", 2);
  full.insert("baseColor", "#80102030");
  QVariantMap newer = full;
  newer.insert("VisibilityModelVersion", 2);
  QVariantMap noList = full;
  noList.remove("list");
  // The steps of a read show in what is left behind. A refused version stops before anything is
  // assigned, so 7 and red stay. The list is read after the base values, so a missing list returns
  // false with 2 and the new colour already in place; a caller cannot count on a failed read
  // leaving the model as it was.
  const Case cases[] = {
      {"no version, no base keys", list, true, 0, QColor(0, 0, 0, 0), nullptr},
      {"alpha 128", full, true, 2, QColor(0x10, 0x20, 0x30, 128), nullptr},
      {"version 2 changes nothing", newer, false, 7, QColor(Qt::red),
       "Fail to load Visibility Model, incompatible version"},
      {"base values stay when the list fails", noList, false, 2, QColor(0x10, 0x20, 0x30, 128),
       "Fail to load OrderedListModel, list is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisibilityModel read;
    // Neither value is a default or occurs in a case's map, so an untouched model (7, red) can be
    // told from one reset to defaults (0, transparent), which is what missing base keys cause.
    read.setBaseVisualState(7);
    read.setBaseColor(Qt::red);
    const contenttest::ModifiedCounter modified(&read);
    qztest::LogCapture capture;
    EXPECT_EQ(read.fromVariantMap(contenttest::ThroughJson(c.map)), c.result);
    EXPECT_EQ(read.getBaseVisualState(), c.state);
    EXPECT_EQ(read.getBaseColor(), c.color);
    // Counts all captured lines, so an additional message fails the case even when the expected
    // warning is there.
    EXPECT_EQ(capture.lines().size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(capture.count(c.warning), 1);
    }
    EXPECT_EQ(modified.count(), 0);
  }

  querytest::SignalLog log;
  log.listen(&model, &VisibilityModel::baseVisualStateChanged, "state");
  log.listen(&model, &VisibilityModel::baseColorChanged, "color");
  log.listen(&model, &VisibilityModel::contentModified, "modified");
  model.setBaseVisualState(2);
  model.setBaseVisualState(2);
  model.setBaseColor(QColor(1, 2, 3, 128));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"modified", "state", "modified", "color"}));
  // The base colour keeps its alpha when set, unlike a bucket's colour: 128 is written as the
  // leading 80.
  EXPECT_EQ(contenttest::Written(model).value("baseColor").toString(), "#80010203");
}

TEST_F(ContentModelsTest, VisibilityListsLayersOnly) {
  // Declared before the container, so it is destroyed after it and the creators stay registered
  // for the container's whole life.
  const contenttest::RegisteredContentModels types;
  kv::asset::Container container;
  auto* bucket = contenttest::Add(container, new ColorBucketModel);
  auto* layer = contenttest::Add(container, new kv::client::LayerModel);
  auto* model = contenttest::Add(container, new VisibilityModel);
  // The model is given a bare id, and a bucket's id is dropped without an error. All three
  // contents are in the same container before the first push.
  model->push_back(bucket->getContentId());
  model->push_back(layer->getContentId());
  EXPECT_EQ(model->getContentList(), std::list<QByteArray>{layer->getContentId()});
}

TEST_F(ContentModelsTest, ExportBucket) {
  ExportBucketModel bucket;
  EXPECT_EQ(bucket.getSimplification(), 0);
  querytest::SignalLog log;
  log.listen(&bucket, &ExportBucketModel::simplificationChanged, "simplification");
  log.listen(&bucket, &ExportBucketModel::contentModified, "modified");
  bucket.setSimplification(5);
  bucket.setSimplification(5);
  EXPECT_EQ(log.names(), (std::vector<std::string>{"simplification", "modified"}));

  // 2^40 does not fit in 32 bits; cut down to an int anywhere on the way through JSON it would
  // come back as 0. A double holds it exactly.
  const qint64 large = qint64(1) << 40;
  bucket.setSimplification(large);
  ExportBucketModel read;
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(contenttest::Written(bucket))));
  EXPECT_EQ(read.getSimplification(), large);
  // A missing simplification is not an error: the read succeeds and the value is 0.
  ExportBucketModel missing;
  ASSERT_TRUE(missing.fromVariantMap(Edited<ExportBucketModel>({}, {"simplification"})));
  EXPECT_EQ(missing.getSimplification(), 0);
  qztest::LogCapture capture;
  EXPECT_FALSE(
      missing.fromVariantMap(Edited<ExportBucketModel>({{"ExportBucketModelVersion", 2}})));
  EXPECT_EQ(capture.count("Fail to load ExportBucketModel, incompatible version"), 1);
}

/// A frame whose viewing direction (the first camera vector) is `d`,
/// through the rotation whose rows are R, D, U.
qzCameraFrame Looking(Wm4::Vector3<float> d) {
  d.Normalize();
  // The helper axis must not be nearly parallel to d, or the cross product would shrink towards
  // zero and normalising it would be meaningless. For (0, 0, -1) the Y axis is taken, which gives
  // right = (1, 0, 0).
  Wm4::Vector3<float> up =
      std::fabs(d.Z()) > 0.9f ? Wm4::Vector3<float>(0, 1, 0) : Wm4::Vector3<float>(0, 0, 1);
  Wm4::Vector3<float> right = d.Cross(up);
  right.Normalize();
  // right and d are perpendicular unit vectors, so their cross product has unit length already and
  // needs no normalising.
  up = right.Cross(d);
  const Wm4::Matrix3<float> rows(right.X(), right.Y(), right.Z(), d.X(), d.Y(), d.Z(), up.X(),
                                 up.Y(), up.Z());
  qzCameraFrame frame;
  frame.mRotation = Wm4::Quaternion<float>(rows);
  return frame;
}

TEST_F(ContentModelsTest, CutPlaneAdaptsToTheView) {
  // The centre (1, 2, 3) has three different components, so a swapped coordinate in the plane's
  // position would show.
  const Wm4::Box3<float> box(Wm4::Vector3<float>(1, 2, 3), Wm4::Vector3<float>::UNIT_X,
                             Wm4::Vector3<float>::UNIT_Y, Wm4::Vector3<float>::UNIT_Z, 1, 1, 1);
  // A tie must be exact in floats: this rotation (left unnormalised, which
  // the plane does not mind) looks along (-0.5, 0.5, 0) without rounding.
  qzCameraFrame tied;
  tied.mRotation = Wm4::Quaternion<float>(-0.5f, 0, 0, 0.5f);
  struct Case {
    const char* name;
    qzCameraFrame view;
    QVector3D normal, inPlane, third;
  };
  // The normal is the axis on which the view direction has its largest component, pointing against
  // the view: (0.1, -0.9, 0.2) gives +Y, and the tie (-0.5, 0.5, 0) gives +X. The in-plane axis is
  // the next in the cycle X, Y, Z, always positive, and the third is normal x inPlane, so looking
  // along +Y gives (0, -1, 0) x (0, 0, 1) = (-1, 0, 0).
  const Case cases[] = {
      {"down -z", Looking({0, 0, -1}), {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"equal X and Y picks X", tied, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"along +y", Looking({0, 1, 0}), {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {"mostly -y", Looking({0.1f, -0.9f, 0.2f}), {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  // Confirms the premise of the tie case. With any rounding here one component would be larger,
  // and the case would no longer test which axis wins a tie.
  Wm4::Vector3<float> d, u, r;
  tied.getCamVectors(d, u, r);
  ASSERT_EQ(d, Wm4::Vector3<float>(-0.5f, 0.5f, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qzCameraFrame& view = c.view;
    CutPlaneModel plane;
    querytest::SignalLog log;
    log.listen(&plane, &CutPlaneModel::transformationChanged, "transformation");
    plane.adaptToBox(box, view);
    // The same box and view give the same matrix, so the second call must not signal again.
    plane.adaptToBox(box, view);
    EXPECT_EQ(log.count("transformation"), 1);
    const QMatrix4x4& m = plane.getTransformation();
    EXPECT_EQ(m.column(0), QVector4D(c.normal, 0));
    EXPECT_EQ(m.column(1), QVector4D(c.inPlane, 0));
    EXPECT_EQ(m.column(2), QVector4D(c.third, 0));
    EXPECT_EQ(m.column(3), QVector4D(1, 2, 3, 1));
  }
}

TEST_F(ContentModelsTest, CutPlaneStoredForm) {
  CutPlaneModel plane;
  EXPECT_TRUE(plane.getTransformation().isIdentity());
  QMatrix4x4 placed;
  // All sixteen values differ, so a transposed matrix would be noticed. data() is column-major:
  // placed(0, 1) is data()[4], about 0.5, while writing the array in memory order would put about
  // 0.2 at entry 1.
  for (int i = 0; i < 16; ++i) placed.data()[i] = 0.1f * static_cast<float>(i + 1) + 1e-9f * i;
  plane.setTransformation(placed);
  plane.setIsCutting(true);
  const QVariantMap written = contenttest::Written(plane);
  // Row by row: entry 1 is row 1, column 2.
  EXPECT_FLOAT_EQ(written.value("parameters").toList().at(1).toFloat(), placed(0, 1));
  CutPlaneModel read;
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(written)));
  // The comparison is exact, so each float has to survive the trip through JSON text without
  // losing a bit.
  EXPECT_EQ(read.getTransformation(), placed);
  EXPECT_TRUE(read.getIsCutting());

  struct Case {
    const char* name;
    QVariantMap changes;
    std::initializer_list<const char*> removed;
    bool result;
  };
  // One value short of a 4x4 matrix. The entries are 2.0 so that a partly applied list would show
  // as a matrix other than identity.
  QVariantList fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back(2.0);
  const Case cases[] = {
      {"no parameters, no iscutting", {}, {"parameters", "iscutting"}, true},
      {"15 parameters", {{"parameters", fifteen}, {"iscutting", true}}, {}, false},
      {"parameters no list", {{"parameters", "x"}}, {}, false},
      {"no version", {}, {"cutplaneversion"}, false},
      {"newer", {{"cutplaneversion", 2}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutPlaneModel model;
    EXPECT_EQ(model.fromVariantMap(Edited<CutPlaneModel>(c.changes, c.removed)), c.result);
    // Holds for accepted and refused maps alike: absent keys leave the defaults, and a refused map
    // changes nothing. In the case with 15 parameters even the valid iscutting = true is not taken
    // over.
    EXPECT_TRUE(model.getTransformation().isIdentity());
    EXPECT_FALSE(model.getIsCutting());
  }

  // Selecting marks the content though the selection is not stored.
  const contenttest::ModifiedCounter modified(&plane);
  plane.setSelected(true);
  plane.setSelected(true);
  EXPECT_EQ(modified.count(), 1);
  EXPECT_EQ(contenttest::Written(plane), written);
}

TEST_F(ContentModelsTest, ApplicableConf) {
  ApplicableConf conf;
  querytest::SignalLog log;
  log.listen(&conf, &ApplicableConf::applicableConfChanged, "changed");
  const std::vector<std::string> ab = {"a", "b"}, ba = {"b", "a"};
  // One step on a configuration shared by all steps: the call to run, the groups held afterwards,
  // and how many change signals that call alone emits.
  struct Step {
    const char* name;
    std::function<void()> run;
    ApplicableConf::tApplicableConf groups;
    int emitted;
  };
  // The order of the steps matters, as each starts from what the previous one left: {ab}, then
  // {ab, ba}, then {ba} after the removal, then {ab, {"c"}}. The reading check after the loop uses
  // that last state.
  const Step steps[] = {
      {"append", [&] { conf.appendGroup(ab); }, {ab}, 1},
      {"append an equal group", [&] { conf.appendGroup(ab); }, {ab}, 0},
      {"another order is another group", [&] { conf.appendGroup(ba); }, {ab, ba}, 1},
      {"remove one not held", [&] { EXPECT_FALSE(conf.removeGroup({"c"})); }, {ab, ba}, 0},
      {"set the same list",
       [&] {
         conf.setApplicableConf({ab, ba});
       },
       {ab, ba},
       0},
      {"remove the first", [&] { EXPECT_TRUE(conf.removeGroup(ab)); }, {ba}, 1},
      {"set another list",
       [&] {
         conf.setApplicableConf({ab, {"c"}});
       },
       {ab, {"c"}},
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Without this, signals from earlier steps would be added to this step's count.
    log.clear();
    step.run();
    EXPECT_EQ(conf.getApplicableConf(), step.groups);
    EXPECT_EQ(log.count("changed"), step.emitted);
  }

  // Reading appends after the groups held.
  ApplicableConf read;
  read.appendGroup({"held"});
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(contenttest::Written(conf))));
  EXPECT_EQ(read.getApplicableConf(), (ApplicableConf::tApplicableConf{{"held"}, ab, {"c"}}));

  // An empty list is valid and gives no groups, while a missing list is refused.
  ApplicableConf empty;
  EXPECT_TRUE(
      empty.fromVariantMap({{"applicableVersion", 1}, {"configurationList", QVariantList()}}));
  EXPECT_TRUE(empty.getApplicableConf().empty());
  qztest::LogCapture capture;
  EXPECT_FALSE(empty.fromVariantMap({{"applicableVersion", 1}}));
  EXPECT_EQ(capture.count("Fail to load ApplicableConf, missing configuration list"), 1);
  EXPECT_FALSE(
      empty.fromVariantMap({{"applicableVersion", 2}, {"configurationList", QVariantList()}}));
  EXPECT_EQ(capture.count("Fail to load ApplicableConf, incompatible version"), 1);
  EXPECT_FALSE(empty.fromVariantMap({{"configurationList", QVariantList()}}));
  // Three reads were refused but only two lines were logged: a missing version fails without a
  // message.
  EXPECT_EQ(capture.lines().size(), 2u);
}

// The property-setting action edits contents by property name.
TEST_F(ContentModelsTest, StoredPropertiesByName) {
  using tGroups = ApplicableConf::tApplicableConf;
  ApplicableConf conf;
  VisibilityModel visibility;
  QMatrix4x4 moved;
  moved.translate(1, 2, 3);
  CutPlaneModel plane;
  // QVariant compares values of its own kinds only.
  const auto sameGroups = [](const QVariant& a, const QVariant& b) {
    // Extracts the typed groups from both sides so that the comparison uses the vectors' own
    // equality.
    return a.value<tGroups>() == b.value<tGroups>();
  };
  const auto same = [](const QVariant& a, const QVariant& b) { return a == b; };
  struct Case {
    QObject* object;
    const char* property;
    QVariant value;
    std::function<bool(const QVariant&, const QVariant&)> equal;
  };
  const Case cases[] = {
      {&conf, "applicableConf", QVariant::fromValue(tGroups{{"a", "b"}, {"c"}}), sameGroups},
      {&visibility, "baseColor", QColor(1, 2, 3, 128), same},
      {&visibility, "baseVisualState", 2, same},
      {&plane, "transformation", moved, same},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.property);
    // The cast is not checked at run time. It holds because every object in the table is a
    // Content, and a new case has to keep to that.
    const contenttest::ModifiedCounter modified(static_cast<kv::asset::Content*>(test.object));
    // QObject::setProperty returns false for a name the class does not declare, yet stores it as a
    // dynamic property that property() would then return. Only this result tells a misspelt or
    // renamed property from a real one.
    EXPECT_TRUE(test.object->setProperty(test.property, test.value));
    EXPECT_TRUE(test.equal(test.object->property(test.property), test.value));
    EXPECT_EQ(modified.count(), 1);
  }
  // Asks the typed getter, to show that the property call reached the model's own state.
  EXPECT_EQ(conf.getApplicableConf(), (tGroups{{"a", "b"}, {"c"}}));
}

TEST_F(ContentModelsTest, LegendDefaultsAndParameters) {
  LegendModel legend;
  EXPECT_EQ(legend.getLegendConfiguration(), LegendModel::LEGEND_DESCRIPTION);
  const LegendModel::Parameters& defaults = legend.getParameters(LegendModel::LEGEND_TITLE);
  EXPECT_EQ(defaults.fontFamily, "Euclid Flex B");
  EXPECT_EQ(defaults.fontSize, 22);
  EXPECT_EQ(defaults.fontColor, QColor(Qt::black));
  EXPECT_EQ(defaults.backgroundColor, QColor(Qt::white));
  EXPECT_EQ(defaults.anchors, 18);

  querytest::SignalLog log;
  log.listen(&legend, &LegendModel::parametersChanged, "parameters");
  log.listen(&legend, &LegendModel::configurationChanged, "configuration");
  log.listen(&legend, &LegendModel::contentModified, "modified");
  LegendModel::Parameters title;
  title.fontColor = QColor(1, 2, 3, 100);
  title.anchors = 65;
  legend.setParameters(LegendModel::LEGEND_TITLE, title);
  // Setting equal parameters still emits parametersChanged but not contentModified, which accounts
  // for the two neighbouring "parameters" entries in the expected order.
  legend.setParameters(LegendModel::LEGEND_TITLE, title);
  title.fontSize = 30;
  legend.setParameters(LegendModel::LEGEND_TITLE, title);
  // Already the default configuration, so this emits nothing; only the next call adds "modified"
  // and "configuration".
  legend.setLegendConfiguration(LegendModel::LEGEND_DESCRIPTION);
  legend.setLegendConfiguration(LegendModel::LEGEND_TITLE | LegendModel::LEGEND_COLOR);
  EXPECT_EQ(log.names(),
            (std::vector<std::string>{"modified", "parameters", "parameters", "modified",
                                      "parameters", "modified", "configuration"}));

  // The configuration is now title and color, so the description's parameters are held but not
  // written. After the round trip its font size is therefore the default 22 and not 9.
  LegendModel::Parameters hidden;
  hidden.fontSize = 9;
  legend.setParameters(LegendModel::LEGEND_DESCRIPTION, hidden);
  legend.setParameters(LegendModel::LEGEND_COLOR, LegendModel::Parameters());
  legend.setNotableContentId("N1");
  legend.setColorsContentId("C1");
  const QVariantMap written = contenttest::Written(legend);
  // QMap returns its keys sorted, hence "color" before "title".
  EXPECT_EQ(written.value("parameters").toMap().keys(), QStringList({"color", "title"}));
  EXPECT_EQ(written.value("parameters").toMap().value("title").toMap().value("fontcolor"),
            QVariant("#64010203"));

  LegendModel read;
  const contenttest::ModifiedCounter modified(&read);
  ASSERT_TRUE(read.fromVariantMap(contenttest::ThroughJson(written)));
  EXPECT_EQ(modified.count(), 0);
  EXPECT_EQ(read.getParameters(LegendModel::LEGEND_TITLE), title);
  EXPECT_EQ(read.getParameters(LegendModel::LEGEND_TITLE).fontColor.alpha(), 100);
  EXPECT_EQ(read.getNotableContentId(), "N1");
  EXPECT_EQ(read.getColorsContentId(), "C1");
  EXPECT_EQ(read.getLegendConfiguration(), legend.getLegendConfiguration());
  EXPECT_EQ(read.getParameters(LegendModel::LEGEND_DESCRIPTION).fontSize, 22);

  // Only ids found in the map are replaced: N1 becomes N2, and C1, which it does not mention,
  // stays.
  legend.remapContentId({{"N1", "N2"}});
  EXPECT_EQ(legend.getNotableContentId(), "N2");
  EXPECT_EQ(legend.getColorsContentId(), "C1");
}

TEST_F(ContentModelsTest, LegendReadsAnchorsFallbacks) {
  struct Case {
    const char* name;
    QVariantMap parameters;
    int titleAnchors, colorAnchors;
  };
  const QVariantMap noDock = {{"fontsize", 12}};
  const QVariantMap zeroDock = {{"dockareas", 0}};
  const QVariantMap rightDock = {{"dockareas", 66}};
  // A missing dockareas and a stored 0 both select the fallback, which is 33 for the title and 18
  // for the color part. The title's 33 comes from reading: a newly made legend has 18 there. An
  // entry that is not a map is passed over and does not fail the read.
  const Case cases[] = {
      {"no dockareas", {{"title", noDock}, {"color", noDock}}, 33, 18},
      {"dockareas 0", {{"title", zeroDock}, {"color", zeroDock}}, 33, 18},
      {"explicit", {{"title", rightDock}, {"color", rightDock}}, 66, 66},
      {"unknown names ignored", {{"legend", rightDock}, {"title", "not a map"}}, 33, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegendModel legend;
    ASSERT_TRUE(legend.fromVariantMap({{"legendVersion", 1}, {"parameters", c.parameters}}));
    EXPECT_EQ(legend.getParameters(LegendModel::LEGEND_TITLE).anchors, c.titleAnchors);
    EXPECT_EQ(legend.getParameters(LegendModel::LEGEND_COLOR).anchors, c.colorAnchors);
  }
  LegendModel legend;
  qztest::LogCapture capture;
  EXPECT_FALSE(legend.fromVariantMap({{"legendVersion", 2}}));
  EXPECT_EQ(capture.count("Fail to load LegendModel, incompatible version"), 1);
  // Without a version the read stops before the notable id is taken, so the id stays empty.
  EXPECT_FALSE(legend.fromVariantMap({{"notable", "X"}}));
  EXPECT_TRUE(legend.getNotableContentId().isEmpty());
}

} // namespace
