// The screenshot's bill of materials, written by its worker.
#include "ScreenshotBomTables.h"

#include <QJsonDocument>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

namespace {

using screenshotbomtest::RetrieverWithTables;
using screenshotbomtest::Row;

// The script reads d.metadata.mass, so the values have to lie one level down, under "metadata".
QVariantMap Metadata(const QVariantMap& values) { return {{QStringLiteral("metadata"), values}}; }

// Geometry 7 has no entry in the tables, so no part is found. That is no failure: the status is 1
// and the file is still written.
TEST(ScreenshotBomRetriever, NoVisiblePartWritesTwoEmptyObjects) {
  RetrieverWithTables r;
  EXPECT_EQ(r.run(r.job({7})), 1);
  EXPECT_EQ(r.written(), R"({"ps":{},"bom":{}})");
}

// Part 20 appears twice under "ps" but once under "bom". Instance 3 merges its own document with
// its link's: "tag" is in both and becomes ["a","b"], while "colour" stays a single value. Link
// 101 has no document, so instance 4 gets no metadata.
TEST(ScreenshotBomRetriever, WritesTheHierarchyAndEachPartOnce) {
  RetrieverWithTables r;
  r.tables->instanceOfGeometry = {{7, 3}, {8, 4}};
  // An assembly 1 without geometry over two instances of part 20.
  r.tables->hierarchy = {Row(1, 0, 10, 0, 0, 0), Row(3, 1, 20, 7, 100, 1000), Row(4, 1, 20, 8, 101, 0)};
  r.tables->partDocuments = {{10, Metadata({{"mass", 5}})}, {20, Metadata({{"mass", 2}})}};
  r.tables->instanceDocuments = {{1000, Metadata({{"colour", "red"}, {"tag", "a"}})}};
  r.tables->linkDocuments = {{100, Metadata({{"tag", "b"}})}};
  ASSERT_EQ(r.run(r.job({7, 8})), 1);
  const std::string json = r.written();
  EXPECT_EQ(json,
            R"({"ps":{"1":{"parent":"0","part":"10"},)"
            R"("3":{"parent":"1","geom":"7","part":"20","instancemetadata":{"colour":"red","tag":["a","b"]}},)"
            R"("4":{"parent":"1","geom":"8","part":"20"}},)"
            R"("bom":{"10":{"mass":5},"20":{"mass":2}}})");
  // Another parser reads it.
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError);
}

TEST(ScreenshotBomRetriever, FailuresGiveResultZero) {
  struct Case {
    const char* name;
    bool unwritable;
    bool cancel;
    const char* critical;
  };
  for (const Case& c : {Case{"unwritable", true, false, "ScreenshotBomRetriever error while writing json"},
                        Case{"cancelled", false, true, nullptr}}) {
    SCOPED_TRACE(c.name);
    RetrieverWithTables r;
    r.tables->instanceOfGeometry = {{7, 3}};
    r.tables->hierarchy = {Row(3, 0, 20, 7, 0, 0)};
    // The folder "missing" does not exist, so the file cannot be opened; the path must change
    // before job() copies it.
    if (c.unwritable) r.path = r.folder.filePath("missing/shot.png.bom.json").toStdString();
    qztest::LogCapture log;
    if (c.cancel) {
      r.tables->holdHierarchy = true;
      r.retriever->addJob(r.job({7}));
      // Once the hierarchy is asked for, the screenshot is cancelled.
      while (r.tables->started < 2) {
        r.tables->answer();
        QCoreApplication::processEvents();
        qz::qzThread::msleep(2);
      }
      r.retriever->clearJobs();
      EXPECT_EQ(r.retriever->takeResult(), nullptr) << "the result of a cleared job is dropped";
    } else {
      EXPECT_EQ(r.run(r.job({7})), 0);
    }
    int critical = 0;
    // Counts critical lines of any text: a cancel is no error and must log none.
    for (const auto& line : log.lines()) critical += line.type == qz::CRITICAL;
    if (c.critical) {
      EXPECT_EQ(log.count(c.critical), 1);
    } else {
      EXPECT_EQ(critical, 0);
    }
  }
}

} // namespace
