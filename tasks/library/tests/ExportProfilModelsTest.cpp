// The task types' export profiles: their stored maps, the legacy import of
// the presentation settings and the order profiles are listed in.
#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/ExportProfilOrder.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>
#include <LumerisTasks/PresentationProfilModel.h>

#include "ContentModelsTestSupport.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

using kv::client::DatapackageProfilModel;
using kv::client::ExportProfilModelInterface;
using kv::client::MetaAnnotationProfilModel;
using kv::client::PresentationProfilModel;

// Takes the map by value, so the caller's map stays whole and each check can leave out a different
// key of the same map.
QVariantMap Without(QVariantMap map, const char* key) {
  map.remove(key);
  return map;
}

TEST(TaskExportProfiles, TypesFormatsAndDefaults) {
  EXPECT_EQ(DatapackageProfilModel::cProfilType, "datapackage");
  EXPECT_EQ(MetaAnnotationProfilModel::cProfilType, "metaAnnotation");
  EXPECT_EQ(PresentationProfilModel::cProfilType, "presentation");
  EXPECT_EQ(DatapackageProfilModel::GetExtensions(), std::vector<QByteArray>{"Format_Datapackage"});
  EXPECT_EQ(MetaAnnotationProfilModel::GetExtensions(),
            std::vector<QByteArray>{"Format_MetaAnnotation_JSON"});
  EXPECT_EQ(PresentationProfilModel::GetExtensions(),
            std::vector<QByteArray>{"Format_Presentation_JSON"});

  // A freshly built profile has to be usable as it is, so the defaults of the nested profiles are
  // checked along with its own.
  const DatapackageProfilModel package;
  EXPECT_EQ(package.getFormatName(), "Format_Datapackage");
  EXPECT_FALSE(package.getExportBom());
  EXPECT_EQ(package.getGeometricProfil().getFormatName(), "Format_3D_FBX");
  EXPECT_EQ(package.getMetadataProfil().getFormatName(), "Format_Metadata_CSV");
  const PresentationProfilModel presentation;
  EXPECT_EQ(presentation.getFormatName(), "Format_Presentation_JSON");
  EXPECT_EQ(presentation.getImageProfil().getWidth(), 1920);
  EXPECT_EQ(presentation.getImageProfil().getBackgroundColor(), QColor(160, 160, 164));
  EXPECT_EQ(MetaAnnotationProfilModel().getFormatName(), "Format_MetaAnnotation_JSON");
}

TEST(TaskExportProfiles, DatapackageMapReadsBackAndNeedsBothNestedMaps) {
  DatapackageProfilModel written;
  written.setProfileName("Plant");
  const QVariantMap map = written.toQVariantMap();
  // QVariantMap sorts its keys, so the expected list is alphabetical and says nothing about the
  // order of writing.
  EXPECT_EQ(map.keys(), (QStringList{"commandLine", "commandLineResultExt", "exportBom",
                                     "formatname", "geometric", "metadata", "name", "type",
                                     "version"}));
  EXPECT_EQ(map.value("geometric").toMap().value("type"), "geometry");

  DatapackageProfilModel read;
  ASSERT_TRUE(read.fromQVariantMap(map));
  EXPECT_FALSE(read.areDifferent(written));
  // The same comparison the other way round and through an interface reference.
  EXPECT_FALSE(written.areDifferent(static_cast<const ExportProfilModelInterface&>(read)));

  // Through the JSON text the profile file holds.
  DatapackageProfilModel stored;
  // 0.5 has an exact binary form, so the trip through JSON text cannot change it. It sits in a
  // nested profile, while the flag below belongs to the outer one.
  stored.editGeometricProfil().setSimplification(0.5f);
  stored.setExportBom(true);
  DatapackageProfilModel reread;
  ASSERT_TRUE(reread.fromQVariantMap(contenttest::ThroughJson(stored.toQVariantMap())));
  EXPECT_FALSE(reread.areDifferent(stored));
  EXPECT_TRUE(reread.getExportBom());

  EXPECT_FALSE(DatapackageProfilModel().fromQVariantMap(Without(map, "metadata")));
  EXPECT_FALSE(DatapackageProfilModel().fromQVariantMap(Without(map, "geometric")));
  QVariantMap badNested = map;
  // The nested map is present but lacks its version: a nested profile that is refused makes the
  // whole one refused.
  badNested.insert("geometric", Without(map.value("geometric").toMap(), "version"));
  EXPECT_FALSE(DatapackageProfilModel().fromQVariantMap(badNested));

  DatapackageProfilModel noBom;
  // Set beforehand to show that a missing key writes false and does not just leave the old value.
  noBom.setExportBom(true);
  ASSERT_TRUE(noBom.fromQVariantMap(Without(map, "exportBom")));
  EXPECT_FALSE(noBom.getExportBom());
}

TEST(TaskExportProfiles, PresentationImageMapIsOptional) {
  PresentationProfilModel written;
  // Differs from the default of 1920, so a width that was not stored or not read would show.
  written.editImageProfil().setWidth(1280);
  const QVariantMap map = written.toQVariantMap();
  EXPECT_EQ(map.value("image").toMap().value("width"), 1280);

  PresentationProfilModel read;
  ASSERT_TRUE(read.fromQVariantMap(map));
  EXPECT_FALSE(read.areDifferent(written));

  // Absent, or refused: the image profile keeps what it had.
  PresentationProfilModel absent;
  ASSERT_TRUE(absent.fromQVariantMap(Without(map, "image")));
  // Compared with a new image profile, so it covers whatever that comparison looks at, not the
  // width alone.
  EXPECT_FALSE(absent.getImageProfil().areDifferent(kv::client::ImageProfilModel()));
  EXPECT_EQ(absent.getImageProfil().getConstraint(), 1);
  QVariantMap refused = map;
  QVariantMap image = map.value("image").toMap();
  // The image map alone is refused for its version while the outer map still loads. The width is
  // then the default 1920 and not the 1280 in the map, unlike the data package, where a bad nested
  // map refuses everything.
  image.insert("version", 2);
  refused.insert("image", image);
  PresentationProfilModel kept;
  ASSERT_TRUE(kept.fromQVariantMap(refused));
  EXPECT_EQ(kept.getImageProfil().getWidth(), 1920);
}

TEST(TaskExportProfiles, VersionTypeAndReset) {
  const QVariantMap map = MetaAnnotationProfilModel().toQVariantMap();
  EXPECT_EQ(map.keys(), (QStringList{"commandLine", "commandLineResultExt", "formatname", "name",
                                     "type", "version"}));
  struct Case {
    QVariant version;
    bool loads;
  };
  // Versions up to 1 load and 2 is refused. The invalid QVariant stands for a map with no version
  // key, which is refused too, so a missing version is not read as 0.
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {QVariant(), false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.version.toString().toStdString());
    QVariantMap stored = map;
    if (test.version.isValid())
      stored.insert("version", test.version);
    else
      stored.remove("version");
    EXPECT_EQ(MetaAnnotationProfilModel().fromQVariantMap(stored), test.loads);
  }
  EXPECT_FALSE(MetaAnnotationProfilModel().fromQVariantMap(Without(map, "type")));

  PresentationProfilModel profile;
  profile.setProfileName("Deck");
  profile.setReadOnly(true);
  profile.setFormatName("Format_Presentation_ODP");
  profile.editImageProfil().setHeight(10);
  // Copied before the reset, to show that the read-only mark travels with a copy.
  const PresentationProfilModel copy = profile;
  EXPECT_TRUE(copy.getReadOnly());
  // Goes back to the defaults at both levels: the height set to 10 is 1080 again. The type is part
  // of the class and stays.
  profile.reset();
  EXPECT_TRUE(profile.getProfilName().isEmpty());
  EXPECT_FALSE(profile.getReadOnly());
  EXPECT_EQ(profile.getFormatName(), "Format_Presentation_JSON");
  EXPECT_EQ(profile.getImageProfil().getHeight(), 1080);
  EXPECT_EQ(profile.getProfilType(), "presentation");
}

TEST(TaskExportProfiles, ComparisonCoversNestedProfilesAndIgnoresOtherKinds) {
  DatapackageProfilModel first, second;
  second.editMetadataProfil().setFormatName("Format_Metadata_XML");
  EXPECT_TRUE(first.areDifferent(second));
  // Assigning first again removes the difference made before, so each check below rests on a
  // single changed value.
  second = first;
  second.setExportBom(true);
  EXPECT_TRUE(first.areDifferent(second));
  second = first;
  second.setReadOnly(true);
  // The read-only mark is left out of the comparison: two profiles that differ only in it count as
  // the same.
  EXPECT_FALSE(first.areDifferent(second));
  // Between two kinds the answer is false, which here does not mean equal. Code that needs to tell
  // profiles of mixed kinds apart has to compare their types first.
  EXPECT_FALSE(first.areDifferent(PresentationProfilModel()));
  EXPECT_FALSE(PresentationProfilModel().areDifferent(MetaAnnotationProfilModel()));
}

/// Settings in an INI file of a temporary folder.
class LegacySettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    exporttest::SettleSettingsFolder();
    // A file of its own, so the settings of the user running the tests are neither read nor
    // changed.
    mSettings = std::make_unique<QSettings>(mFolder.filePath("user.ini"), QSettings::IniFormat);
  }
  // Stores the JSON in base64, the form the import reads. The command line and result extension
  // are filled in first, so a case can tell an import that overwrote them from one that left the
  // profile alone.
  PresentationProfilModel imported(const QByteArray& json) {
    mSettings->setValue("Export/presentation", json.toBase64());
    PresentationProfilModel profile;
    profile.setCommandLineTemplate("keep %s");
    profile.setCommandLineResultExtension("pdf");
    profile.initializeWithSettings(*mSettings);
    return profile;
  }

  QTemporaryDir mFolder;
  std::unique_ptr<QSettings> mSettings;
};

TEST_F(LegacySettingsTest, PresentationFormatAndCommandLine) {
  struct Case {
    const char* json;
    const char* format;
    const char* commandLine;
    const char* resultExtension;
  };
  // "extension" picks the format and also the key of the command line: 33 gives ODP and takes
  // "conv %s", leaving the entry under "32" unused. With 36 there is only an entry for "33", so
  // the command line becomes empty instead of keeping "keep %s". Any object that is read clears
  // the result extension.
  const Case cases[] = {
      {R"({"extension":33,"commandLines":{"33":"conv %s","32":"md %s"}})",
       "Format_Presentation_ODP", "conv %s", ""},
      {R"({"extension":32,"commandLines":{"32":"md %s"}})", "Format_Presentation_MD", "md %s", ""},
      {R"({"extension":34})", "Format_Presentation_HTML", "", ""},
      {R"({"extension":35,"commandLines":{}})", "Format_Presentation_HTMLDZ", "", ""},
      {R"({"extension":36,"commandLines":{"33":"conv %s"}})", "Format_Presentation_JSON", "", ""},
      // Nothing stored, or not an object: nothing changes.
      {"", "Format_Presentation_JSON", "keep %s", "pdf"},
      {"[1,2]", "Format_Presentation_JSON", "keep %s", "pdf"},
      {"{\"extension\":", "Format_Presentation_JSON", "keep %s", "pdf"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.json);
    const PresentationProfilModel profile = imported(test.json);
    EXPECT_EQ(profile.getFormatName(), test.format);
    EXPECT_EQ(profile.getCommandLineTemplate(), test.commandLine);
    EXPECT_EQ(profile.getCommandLineResultExtension(), test.resultExtension);
  }
}

TEST_F(LegacySettingsTest, AbsentSettingAndTheOtherKinds) {
  PresentationProfilModel untouched;
  untouched.setCommandLineTemplate("keep");
  // The settings hold no value at all here, which leaves the profile as it was.
  untouched.initializeWithSettings(*mSettings);
  EXPECT_EQ(untouched.getCommandLineTemplate(), "keep");

  mSettings->setValue("Export/presentation", QByteArray("eyJleHRlbnNpb24iOjMzfQ=="));
  MetaAnnotationProfilModel annotations;
  annotations.setFormatName("Format_Other");
  annotations.setCommandLineTemplate("x");
  annotations.setCommandLineResultExtension("y");
  // Another kind does not take over the presentation setting. This one goes back to its default
  // format and empties both command fields, while the data package below keeps its command line.
  annotations.initializeWithSettings(*mSettings);
  EXPECT_EQ(annotations.getFormatName(), "Format_MetaAnnotation_JSON");
  EXPECT_TRUE(annotations.getCommandLineTemplate().isEmpty());
  EXPECT_TRUE(annotations.getCommandLineResultExtension().isEmpty());

  DatapackageProfilModel package;
  package.setCommandLineTemplate("x");
  package.initializeWithSettings(*mSettings);
  EXPECT_EQ(package.getCommandLineTemplate(), "x");
}

TEST(TaskExportProfiles, ListedByLowerCaseName) {
  MetaAnnotationProfilModel beta, alpha, alpha2, betaAgain;
  beta.setProfileName("beta");
  alpha.setProfileName("Alpha");
  alpha2.setProfileName("alpha2");
  betaAgain.setProfileName("BETA");
  // Comparing the names as they stand would put capitals first: Alpha, BETA, alpha2, beta. In
  // lower case the two alphas come together, and beta stays before BETA because it came first.
  std::vector<ExportProfilModelInterface*> profiles{&beta, &betaAgain, &alpha2, &alpha};
  // Reorders the pointers in the vector; the profiles themselves stay where they are.
  kv::client::ExportProfilOrder::Sort(profiles);
  QStringList names;
  for (const ExportProfilModelInterface* profile : profiles) names << profile->getProfilName();
  // Names equal after lower-casing keep the order they came in.
  EXPECT_EQ(names, (QStringList{"Alpha", "alpha2", "beta", "BETA"}));
}

} // namespace
