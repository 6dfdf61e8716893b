/*
 * Runs BomDriver over one small tree of parts and compares what it writes, as CSV with commas or
 * semicolons and as XML. BomStructure builds the tree, save() passes its root to saveMeshes() on a
 * memory device, and the tests look at the bytes and at the returned flag. Where a test saves to a
 * path instead, the file's suffix can settle a format that the options leave open. The expected
 * texts spell out names, counts and row order, so a change to the tree has to be carried into
 * them.
 */
#include "ExportStructureFixture.h"

#include <LumerisPlugin/BomDriver.h>

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using exporttest::attributes;

// RootNode
//   Arm "big" (2 instances), first of its definition
//     bolt (3 instances), first; bolt, not first
//   Arm "big", not first
//     bolt, not first
//   plain (no attributes)
//     washer (1 instance)
struct BomStructure : exporttest::ExportStructure {
  // The shared instance ids make the counts: two nodes carry arms and three carry bolts, one of
  // these under the second arm, hence the 2 and the 3 in the expected output. The flag after the
  // id marks the one node of each group that gets the row.
  BomStructure() {
    qz::qzNode* top = root();
    // The quotes in the name and the description reach the CSV quoting and the XML escaping. Only
    // this part has a mass and only bolt has a torque, so some CSV cells must stay empty.
    auto* arm = part("Arm \"big\"", attributes({{"desc", "say \"hi\""}, {"mass", 2}}), false);
    auto* bolt = part("bolt", attributes({{"desc", "bolt"}, {"torque", 5}}), true);
    auto* plain = part("plain", tMap(), false);
    auto* washer = part("washer", attributes({{"desc", "w"}}), true);
    qz::qzPointer<qz::qzInstanceDefId> arms(new qz::qzInstanceDefId()), bolts(new qz::qzInstanceDefId());
    qz::qzNode* first = node(top, arm, arms.get(), true, 11);
    node(first, bolt, bolts.get(), true, 21);
    node(first, bolt, bolts.get(), false, 22);
    node(node(top, arm, arms.get(), false, 12), bolt, bolts.get(), false, 23);
    // Without an instance id a node still counts as one instance: washer is expected with 1. plain
    // has no attributes and gets no row, yet the walk must go on to its child.
    node(node(top, plain, nullptr, true, 13), washer, nullptr, true, 31);
  }
  qz::qzCoreMeshDriver::tObjects objects() const { return {qz::qzPointer<qz::qzObject>(mRoot.get())}; }
};

// The memory device has no file name, so the format can come from the options alone. The result of
// the save goes to saved when the caller passes it; otherwise only the bytes tell.
std::string save(const qz::qzCoreMeshDriver::tObjects& objects, const tMap& options, bool* saved = nullptr) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  const bool ok = kv::client::BomDriver().saveMeshes(objects, device, nullptr, options, false);
  if (saved) *saved = ok;
  return bytes;
}

tMap option(const char* key) { return attributes({{key, true}}); }

TEST(LumerisPluginBomDriver, SelectsTheFormatFromOptionsThenTheFileSuffix) {
  // In the first three cases the option and the suffix disagree, and the option wins: "csvfr" with
  // bom.xml gives semicolons, not XML.
  const struct {
    tMap options;
    const char* path;
    int format;
  } cases[] = {
      {option("csvfr"), "bom.xml", kv::client::BomDriver::CsvSemicolon},
      {option("csv"), "bom.xml", kv::client::BomDriver::CsvComma},
      {option("xml"), "bom.csv", kv::client::BomDriver::Xml},
      {tMap(), "/out/bom.csv", kv::client::BomDriver::CsvComma},
      {tMap(), "/out/bom.xml", kv::client::BomDriver::Xml},
      {tMap(), "/out/a.csv.d/bom.xml", kv::client::BomDriver::Xml},   // the name's suffix, not "contains"
      {tMap(), "/out/a.xml.d/bom.csv", kv::client::BomDriver::CsvComma},
      {tMap(), "/out/BOM.CSV", kv::client::BomDriver::None},          // case-sensitive
      {tMap(), "/out/bom.json", kv::client::BomDriver::None},
      {tMap(), "", kv::client::BomDriver::None},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::client::BomDriver::selectFormat(c.options, c.path), c.format) << c.path;
  // Each inner quote is doubled and one is put at either end: the three quotes of a"b"" become
  // six, plus two around them.
  EXPECT_EQ(kv::client::BomDriver::quoteCsv("a\"b\"\"").toStdString(), "\"a\"\"b\"\"\"\"\"");
}

TEST(LumerisPluginBomDriver, WritesOneCsvRowPerDefinitionWithItsCounts) {
  const BomStructure structure;
  // Rows in walk order (last child first); counts 0/3 for a leaf, 2/0 for an
  // assembly; no row for a later instance or a node without attributes.
  const std::string expectedComma = "\xEF\xBB\xBFid,nb_node_instances,nb_leaf_instances,\"desc\",\"mass\",\"torque\"\n"
                                    "\"washer\",0,1,\"w\",,\n"
                                    "\"Arm \"\"big\"\"\",2,0,\"say \"\"hi\"\"\",\"2\",\n"
                                    "\"bolt\",0,3,\"bolt\",,\"5\"\n";
  // The root's children are visited as 13, 12, 11. Under 13 only washer has attributes; 12 and its
  // bolt are later instances and give nothing; 11 gives the Arm row, then its bolt 22 is skipped
  // and 21 gives the last row.
  EXPECT_EQ(save(structure.objects(), option("csv")), expectedComma);
  std::string semicolon = expectedComma;
  // This swap is valid only while no name or value in the structure holds a comma, since it would
  // change that one too.
  for (char& c : semicolon)
    if (c == ',') c = ';';
  EXPECT_EQ(save(structure.objects(), option("csvfr")), semicolon);

  // The path form: the same bytes, the format from the file's suffix.
  QTemporaryDir folder;
  // The folder's name contains ".xml", so a search through the whole path instead of the suffix
  // would pick the wrong format here.
  const std::string path = folder.filePath(QStringLiteral("a.xml.d")).toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
  const std::string file = path + "/bom.csv";
  ASSERT_TRUE(kv::client::BomDriver().saveMeshes(structure.objects(), file, nullptr, tMap(), false));
  QFile written(QString::fromStdString(file));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().toStdString(), expectedComma);
}

TEST(LumerisPluginBomDriver, WritesWellFormedXml) {
  BomStructure structure;
  // Unlike the CSV, an item carries only the count that applies to it and only the values its part
  // has. Quotes become &quot; in the id attribute but stay as they are inside CDATA.
  EXPECT_EQ(save(structure.objects(), option("xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><bom>"
            "<item id=\"washer\" nb_leaf_instances=\"1\"><value name=\"desc\"><![CDATA[w]]></value></item>"
            "<item id=\"Arm &quot;big&quot;\" nb_node_instances=\"2\"><value name=\"desc\"><![CDATA[say \"hi\"]]>"
            "</value><value name=\"mass\"><![CDATA[2]]></value></item>"
            "<item id=\"bolt\" nb_leaf_instances=\"3\"><value name=\"desc\"><![CDATA[bolt]]></value>"
            "<value name=\"torque\"><![CDATA[5]]></value></item></bom>\n");

  // Characters XML 1.0 forbids come back as U+FFFD, the rest as written.
  auto* odd = structure.part("odd\x02", attributes({{"ctl\x1f", "a\x01" "b]]>c\t\xef\xbf\xbf"}}), true);
  // Added as the root's last child, this node is walked first, so its id, value name and text are
  // the first three entries of seen. Its text holds "]]>", which would end a CDATA section early
  // if written unsplit.
  structure.node(structure.mRoot.get(), odd, nullptr, true, 41);
  const std::string text = save(structure.objects(), option("xml"));
  QXmlStreamReader reader(QByteArray::fromStdString(text));
  QStringList seen;
  // atEnd() is also true after a parse error, so the loop ends on malformed text and hasError()
  // has to be asked afterwards.
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("item"))
      seen << reader.attributes().value(QLatin1String("id")).toString();
    if (reader.isStartElement() && reader.name() == QLatin1String("value"))
      seen << reader.attributes().value(QLatin1String("name")).toString() << reader.readElementText();
  }
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << text;
  const QString replacement(QChar::ReplacementCharacter);
  ASSERT_GE(seen.size(), 3);
  EXPECT_EQ(seen.mid(0, 3), (QStringList{"odd" + replacement, "ctl" + replacement,
                                         "a" + replacement + "b]]>c\t" + replacement}));
}

TEST(LumerisPluginBomDriver, FailsWithoutAFormatOrOnAFailingDevice) {
  const BomStructure structure;
  bool saved = true;
  EXPECT_EQ(save(structure.objects(), tMap(), &saved), "") << "no format";
  EXPECT_FALSE(saved);

  // A full disk: the writers' errors fail the save.
  for (const char* format : {"xml", "csv"}) {
    // The path has no suffix, so the option must name the format; without it the save would fail
    // for that reason and never reach a write.
    EXPECT_FALSE(kv::client::BomDriver().saveMeshes(structure.objects(), "/dev/full", nullptr, option(format), false))
        << format;
  }
  QTemporaryDir folder;
  EXPECT_FALSE(kv::client::BomDriver().saveMeshes(structure.objects(),
                                                  folder.filePath(QStringLiteral("none/bom.csv")).toStdString(),
                                                  nullptr, tMap(), false))
      << "a folder that does not exist";

  // A cancelled walk fails; what was written before it stays.
  qz::qzProgressNotifier cancelled;
  cancelled.setInternalCancelFlag(true);
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  EXPECT_FALSE(kv::client::BomDriver().saveMeshes(structure.objects(), device, &cancelled, option("xml"), false));
  // The flag is set before the save starts, so the XML header is there but no item follows.
  // rfind() with position 0 tests only the start of the text.
  EXPECT_EQ(bytes.rfind("<?xml", 0), 0u);
  EXPECT_EQ(bytes.find("<item"), std::string::npos);
}

} // namespace
