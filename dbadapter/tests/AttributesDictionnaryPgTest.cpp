// The attribute dictionary and the annotation use case on a build of the
// test cluster, over PostgreSQL and over SQL over HTTP.
#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/MetadataEngine.h>

#include "AdapterDatabase.h"

#include "FakeDictionary.h"
#include "DictionaryServices.h"
#include "FakeServices.h"
#include "QzLogCapture.h"

#include <KevraneDBAdapter/ImplementationFactory.h>

#include <LiveGenCore/UniversalQebDriver.h>

#include <TaskCore/UseCaseGetAnnotation.h>
#include <TaskCore/UseCaseSolver.h>

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <QByteArray>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Services = adaptertest::DictionaryServices;

// Each test runs twice, and the bool parameter picks the route: false for PostgreSQL, true for SQL
// over HTTP. The base fixture makes the database. A test first writes its rows with run(), then
// connects the engine, then loads a dictionary through the engine's adapter, so rows written after
// load() are not seen by it.
class Dictionary : public adaptertest::AdapterDatabase, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    // The name 'Plan' is there twice on purpose, with the ids 1 and 2: the dictionary maps names
    // to ids, so one of the two has to give way.
    ASSERT_EQ(run(R"(CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4, typename text);
        INSERT INTO "Metadata"."AnnotationViewTypes" VALUES (1, 'Plan'), (2, 'Plan'), (5, 'Cut');)"),
              "");
    mEngine = std::make_unique<kv::client::MetadataEngine>("kevrane", nullptr);
  }
  void TearDown() override {
    // The engine goes first, while the pools and the cache that connect() handed it still exist.
    mEngine.reset();
    AdapterDatabase::TearDown();
  }
  // Exactly one of the two pools passed is non-null, and that is what selects the route; the
  // remaining arguments are the same for both.
  bool connect() {
    const bool http = GetParam();
    return mEngine->connectToDB("t", mDmuInfo, http ? nullptr : mPool.get(), mParameters,
                                http ? mHttpPool.get() : nullptr, mQueryUrl, mToken, mGeometricCache, &mServices);
  }
  /// Loads and waits for the announcement; false on a time-out.
  bool load(kv::client::AttributesDictionnary& dictionary, int& announced,
            kv::client::GuiScriptCustomizer* customizer = nullptr) {
    // Connected before the request, so that an early announcement is counted too. A second load()
    // of the same dictionary would connect a second time and count double.
    QObject::connect(&dictionary, &kv::client::AttributesDictionnary::dictionnaryInitialized,
                     [&announced] { ++announced; });
    dictionary.requestInitializeDictionnary(mEngine->getKvDbAdapter(), customizer);
    // The wait looks at the dictionary's state and not at the counter, so a test can still check
    // how often the signal came.
    return adaptertest::WaitFor([&] { return dictionary.isInitialized(); });
  }

  Services mServices;
  std::unique_ptr<kv::client::MetadataEngine> mEngine;
};

TEST_P(Dictionary, LoadsSortsIndexesAndKeepsViewTypesOverAClear) {
  // The index information is JSON stored as bytes, with the attributes under internal.metadata. It
  // must be in the table before the load reads it. The type "odd" is one the dictionary does not
  // know.
  ASSERT_EQ(run(R"(INSERT INTO "Metadata".elasticsearchscroll VALUES ('com.3davavi:indexinfo',
      convert_to('{"internal":{"metadata":{"Beta":{"type":"text"},"alpha":{"type":"integer"},"x":{"type":"odd"}}}}',
                 'UTF8'), 'indexdocument', ARRAY['compressionlevel=-2']);)"),
            "");
  ASSERT_TRUE(connect());
  qztest::LogCapture log;
  kv::client::AttributesDictionnary dictionary;
  int announced = 0;
  ASSERT_TRUE(load(dictionary, announced));
  EXPECT_EQ(announced, 1);
  const auto& records = dictionary.getDictionnary();
  // The attribute of unknown type is kept as a record: it costs a warning, not its entry.
  ASSERT_EQ(records.size(), 3u);
  // The order ignores case. Compared by bytes, "Beta" would come first, as capitals sort before
  // small letters.
  EXPECT_EQ(records[0].mName, "alpha");
  EXPECT_EQ(records[1].mName, "Beta");
  EXPECT_EQ(dictionary.getAttributeInfo("alpha").mType, qz::qzVariant::INTEGER);
  // Compares addresses: the lookup returns a reference into the record list, not a copy, so such a
  // reference must not be held over a clear.
  EXPECT_EQ(&dictionary.getAttributeInfo("Beta"), &records[1]);
  // An unknown or empty name is no error: the lookup answers with a record whose name is empty,
  // which callers have to test for.
  EXPECT_TRUE(dictionary.getAttributeInfo("").mName.isEmpty());
  EXPECT_TRUE(dictionary.getAttributeInfo("nothing").mName.isEmpty());
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unknown index type odd for attribute x"));
  // One entry is left per name. Of the rows (1, 'Plan') and (2, 'Plan') the map holds 2.
  EXPECT_EQ(dictionary.getAnnotationViewTypes(), (QMap<QString, std::uint32_t>{{"Plan", 2}, {"Cut", 5}}));

  // Clearing drops the records and the initialized state, but the view types stay: both names are
  // still there afterwards.
  dictionary.clearDictionnary();
  EXPECT_TRUE(dictionary.getDictionnary().empty());
  EXPECT_FALSE(dictionary.isInitialized());
  EXPECT_EQ(dictionary.getAnnotationViewTypes().size(), 2);
}

// No index row is inserted here. The load still ends as initialized, with a critical log entry and
// no attributes, and the view types arrive all the same.
TEST_P(Dictionary, MissingIndexInformationStillAsksForViewTypes) {
  ASSERT_TRUE(connect());
  qztest::LogCapture log;
  kv::client::AttributesDictionnary dictionary;
  int announced = 0;
  ASSERT_TRUE(load(dictionary, announced));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "com.3davavi:indexinfo is missing"));
  EXPECT_TRUE(dictionary.getDictionnary().empty());
  EXPECT_EQ(dictionary.getAnnotationViewTypes().size(), 2);
}

// The script's labels decide both the order and the lookup keys, so they have to be applied before
// the index is built. Here a and b ask for the same label, and c asks for a priority.
TEST_P(Dictionary, TheScriptLabelsAndOrdersBeforeIndexing) {
  ASSERT_EQ(run(R"(INSERT INTO "Metadata".elasticsearchscroll VALUES ('com.3davavi:indexinfo',
      convert_to('{"internal":{"metadata":{"a":{"type":"text"},"b":{"type":"text"},"c":{"type":"text"}}}}',
                 'UTF8'), 'indexdocument', ARRAY['compressionlevel=-2']);)"),
            "");
  ASSERT_TRUE(connect());
  kv::client::GuiScriptCustomizer customizer;
  // The script is loaded before the dictionary is, as load() hands the customizer over with its
  // request.
  ASSERT_TRUE(customizer.initializeScriptCustomizer(R"(
      function version_getVersion() { return 7; }
      function idcard_compute(b) { return {}; }
      function attribute_getInfo() {
        return { a: { label: "Shared" }, b: { label: "Shared" }, c: { label: "Top", displaypriority: 5 } };
      })"));
  qztest::LogCapture log;
  kv::client::AttributesDictionnary dictionary;
  int announced = 0;
  ASSERT_TRUE(load(dictionary, announced, &customizer));
  const auto& records = dictionary.getDictionnary();
  ASSERT_EQ(records.size(), 3u);
  // By name c would be last; its displaypriority of 5 puts it before the two attributes that give
  // none.
  EXPECT_EQ(records[0].mName, "c");
  EXPECT_EQ(&dictionary.getAttributeInfo("Top"), &records[0]);
  // The label goes to the first attribute that claims it, a. The second, b, falls back to its
  // database name as label, so the final order is c, a, b.
  EXPECT_EQ(dictionary.getAttributeInfo("Shared").mName, "a");
  EXPECT_EQ(records[2].mLabel, "b");
  EXPECT_EQ(log.count("Display name 'Shared' of attributes 'b' is already used by 'a' fallback to dbname"), 1);

  // The interface base answers by its name, as plug-ins look it up.
  QObject* object = &dictionary;
  // The expected value is cast to the interface first, because the interface base need not start
  // at the same address as the QObject base.
  EXPECT_EQ(object->qt_metacast("kv::client::AttributesDictionnaryInterface"),
            static_cast<kv::client::AttributesDictionnaryInterface*>(&dictionary));
  EXPECT_EQ(object->qt_metacast("kv::client::AttributesDictionnary"), &dictionary);
  EXPECT_EQ(object->qt_metacast("QObject"), object);
  EXPECT_EQ(object->qt_metacast("kv::client::Other"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Routes, Dictionary, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Http" : "Postgres"; });

// The annotation tables and the session's placement function, stubbed with
// a few rows: instance 5 is placed by two packed translations.
class Annotations : public Dictionary {
protected:
  // Done once for the suite: ViewHex() builds scene graph objects, which need the library
  // initialized.
  static void SetUpTestSuite() { qz::initializeQzSceneGraph(); }
  static void TearDownTestSuite() { qz::terminateQzSceneGraph(); }

  // Writes a named view through the mesh driver into memory and returns its bytes as hex, ready
  // for decode() in an SQL text.
  static std::string ViewHex(const std::string& name) {
    qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
    view->SetName(name);
    of::UniversalQebDriver writer(0);
    std::ostringstream out;
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(writer.editMeshDriver()->saveMeshes({view.get()}, device, nullptr, {}, false));
    return QByteArray::fromStdString(out.str()).toHex().toStdString();
  }
};

TEST_P(Annotations, ViewsRastersAndPlacementsOfOneStatement) {
  // Flag 1 and a translation: 01, then 1.0f, 2.0f, 3.0f little-endian.
  const std::string translate = "01" "0000803f" "00000040" "00004040";
  // Row 3 is a readable view, row 4 is not one, and view 99 and raster 9 have no row at all. The
  // function gives null for instances other than 5, as its CASE has no ELSE.
  ASSERT_EQ(run(R"(CREATE TABLE "Metadata"."AnnotationViews" (annotationviewid int4, viewdata bytea);
      CREATE TABLE "Metadata"."Rasters" (rasterid int4, rasterdata bytea, ext text);
      INSERT INTO "Metadata"."AnnotationViews" VALUES (3, decode(')" + ViewHex("front") + R"(', 'hex')),
                                                      (4, 'junk');
      INSERT INTO "Metadata"."Rasters" VALUES (8, 'PNG', 'png');
      CREATE FUNCTION "UserData_t".getXFormOfInstance(id int4) RETURNS bytea[] LANGUAGE sql AS
        $$ SELECT CASE WHEN id = 5 THEN ARRAY[decode(')" + translate + R"(', 'hex'), decode(')" + translate +
                    R"(', 'hex')] END $$;)"),
            "");
  ASSERT_TRUE(connect());
  std::unique_ptr<kv::client::UseCaseSolver> solver(
      kv::client::implementationfactory::CreateAndInitializeUseCaseSolver(false));
  {
    kv::tPIIDVector instances;
    instances.insert(kv::BuildSource, 5);
    kv::client::UseCaseGetAnnotation question;
    question.setInputData({3, 4, 99}, instances, {8, 9});
    // The question ends with this block, before the answer is waited for, so the solver may not
    // depend on it after startSolving() returns.
    solver->startSolving(question);
  }
  qztest::LogCapture log;
  ASSERT_TRUE(adaptertest::WaitFor([&] { return solver->isAsyncDocumentReady(); }));
  EXPECT_TRUE(solver->getLastError().isEmpty()) << solver->getLastError().toStdString();
  const std::unique_ptr<kv::client::UseCaseInterface> answer = solver->getResult();
  ASSERT_NE(answer, nullptr);
  const auto& result = static_cast<kv::client::UseCaseGetAnnotation&>(*answer).getResult();
  // View 4 has an entry holding null, since its row was found but could not be loaded; view 99 has
  // no row and so no entry.
  ASSERT_EQ(result.views.size(), 2u);
  ASSERT_TRUE(result.views.at(3));
  EXPECT_EQ(result.views.at(3)->GetName(), "front");
  EXPECT_FALSE(result.views.at(4));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to load annotation view 4"));
  EXPECT_EQ(result.rasters.at(8), std::make_pair(QByteArray("PNG"), std::string("png")));
  // A raster without a row differs from such a view: it does have an entry, with empty bytes.
  EXPECT_TRUE(result.rasters.at(9).first.isEmpty());
  // The two packed translations of (1, 2, 3) are combined into one of (2, 4, 6).
  qz::qzGenericTransformation<float> twice;
  twice.SetTranslate(qz::qzGenericTransformation<float>::tVector(2, 4, 6));
  EXPECT_EQ(result.instanceTransformations.at(kv::tPartInstanceId(5, kv::BuildSource)), twice);
}

// The fixture needs its own instantiation: the one for Dictionary does not cover classes derived
// from it.
INSTANTIATE_TEST_SUITE_P(Routes, Annotations, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Http" : "Postgres"; });

} // namespace
