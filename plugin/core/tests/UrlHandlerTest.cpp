/*
 * Checks how lumeris URLs are turned into requests and what a running plug-in does with them. The
 * parsing tests call LumerisUrlRequest::Parse directly and need no viewer: a request comes back
 * either Refused with a warning or with an operation and its values. The box query test parses
 * through the plug-in's own handler, because the scale then depends on the loaded build. The last
 * test opens URLs through the desktop services and follows their effect on the download action,
 * the active task and the log.
 */
#include "ViewerWithHub.h"

#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LumerisUrlHandler.h>
#include <LumerisPlugin/LumerisUrlRequest.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/CloudGetAction.h>

#include <KalKernel/kalActionManager.h>
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <TaskCore/Filter.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using kv::client::LumerisUrlRequest;

QUrl url(const char* text) { return QUrl(QString::fromUtf8(text)); }

// The rows also fix the order of the checks: scheme, host, path, then parameters, so a foreign
// host is reported even when the path is wrong too. Paths match exactly, by case and without a
// trailing slash. A missing cql or type is told apart from an empty one, while a missing task is
// reported as empty.
TEST(LumerisUrlHandler, RefusalsNameWhatIsWrong) {
  const struct {
    const char* url;
    const char* warning;
  } cases[] = {
      {"http://localhost/search?cql=a", "LumerisUrlHandler support only lumeris scheme"},
      {"lumeris://127.0.0.2/search?cql=a", "LumerisUrlHandler support only localhost or 127.0.0.1"},
      {"lumeris://example.org/search?cql=a", "LumerisUrlHandler support only localhost or 127.0.0.1"},
      // A host of the local network, with a path that is not even valid.
      {"lumeris://192.168.1.20/Search", "LumerisUrlHandler support only localhost or 127.0.0.1"},
      {"lumeris://localhost/Search", "LumerisUrlHandler invalid url lumeris://localhost/Search"},
      {"lumeris://localhost/search/?cql=a", "LumerisUrlHandler invalid url lumeris://localhost/search/?cql=a"},
      {"lumeris://localhost/other", "LumerisUrlHandler invalid url lumeris://localhost/other"},
      {"lumeris://localhost/search", "LumerisUrlHandler /search, cql parameter is missing"},
      {"lumeris://localhost/search?cql=", "LumerisUrlHandler /search, cql parameter is empty"},
      {"lumeris://localhost/download", "LumerisUrlHandler /download, task parameter is empty"},
      {"lumeris://localhost/show?task=", "LumerisUrlHandler /show, task parameter is empty"},
      {"lumeris://localhost/select", "LumerisUrlHandler /select, type parameter is missing"},
      {"lumeris://localhost/select?type=", "LumerisUrlHandler /select, type parameter is empty"},
      {"lumeris://localhost/select?type=sphere", "LumerisUrlHandler /select, type parameter is invalid"},
      {"lumeris://localhost/select?type=metadata",
       "LumerisUrlHandler /select?type=metadata, cql parameter is missing or empty"},
      {"lumeris://localhost/select?type=box", "LumerisUrlHandler /select?type=box, invalid box definition"},
      {"lumeris://localhost/select?type=box&xmin=1&xmax=1&ymin=0&ymax=1&zmin=0&zmax=1",
       "LumerisUrlHandler /select?type=box, invalid box definition"},
      {"lumeris://localhost/select?type=box&xmin=0&xmax=1&ymin=0&ymax=1&zmin=2&zmax=1",
       "LumerisUrlHandler /select?type=box, invalid box definition"},
      // Bounds that are not numbers compare as neither smaller nor larger.
      {"lumeris://localhost/select?type=box&xmin=nan&xmax=1&ymin=0&ymax=1&zmin=0&zmax=1",
       "LumerisUrlHandler /select?type=box, invalid box definition"},
      // Text that is no number reads as 0.
      {"lumeris://localhost/select?type=box&xmin=0&xmax=abc&ymin=0&ymax=1&zmin=0&zmax=1",
       "LumerisUrlHandler /select?type=box, invalid box definition"},
  };
  // A box needs each minimum strictly below its maximum. Equal bounds such as xmin=1 and xmax=1
  // fail, and so does xmax=abc, which reads as 0 and then equals xmin=0.
  for (const auto& row : cases) {
    const LumerisUrlRequest request = LumerisUrlRequest::Parse(url(row.url), 1.0);
    EXPECT_EQ(request.operation, LumerisUrlRequest::Refused) << row.url;
    EXPECT_EQ(request.warning.toStdString(), row.warning) << row.url;
  }
}

TEST(LumerisUrlHandler, AcceptedUrlsGiveTheOperationAndItsValues) {
  const struct {
    const char* url;
    LumerisUrlRequest::Operation operation;
    // In the search row a%2520b+c becomes a%20b+c and then "a b+c": the plus sign is kept and not
    // read as a space. When a parameter is repeated, the last one wins.
    const char* value; // task or query text
    // A sum of flags: 1 for any selection, 4 more for goto and 8 more for ghost, so both together
    // give 1 + 4 + 8 = 13. In the last row goto=yes is not a recognised true value and adds
    // nothing, while ghost=TRUE counts, which leaves 9.
    int mode;
  } cases[] = {
      {"lumeris://localhost/download?task=t1", LumerisUrlRequest::Download, "t1", 0},
      {"lumeris://127.0.0.1/show?task=t%252F2", LumerisUrlRequest::Show, "t/2", 0},
      // Decoded by the query, then once more.
      {"lumeris://localhost/search?cql=a%2520b+c", LumerisUrlRequest::Search, "a b+c", 0},
      {"lumeris://localhost/search?cql=first&cql=later", LumerisUrlRequest::Search, "later", 0},
      {"lumeris://localhost/select?type=metadata&cql=q", LumerisUrlRequest::Select, "q", 1},
      {"lumeris://localhost/select?type=metadata&cql=q&goto=1", LumerisUrlRequest::Select, "q", 5},
      {"lumeris://localhost/select?type=metadata&cql=q&ghost=t", LumerisUrlRequest::Select, "q", 9},
      {"lumeris://localhost/select?type=metadata&cql=q&goto=1&ghost=true", LumerisUrlRequest::Select, "q", 13},
      {"lumeris://localhost/select?type=metadata&cql=q&goto=yes&ghost=TRUE", LumerisUrlRequest::Select, "q", 9},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    const LumerisUrlRequest request = LumerisUrlRequest::Parse(url(row.url), 1.0);
    // Stops at a wrong operation, because the operation decides which member is read below.
    ASSERT_EQ(request.operation, row.operation) << request.warning.toStdString();
    const QString value = row.operation == LumerisUrlRequest::Search   ? request.cql
                          : row.operation == LumerisUrlRequest::Select ? request.filterData.toString()
                                                                       : QString::fromUtf8(request.task);
    EXPECT_EQ(value.toStdString(), row.value);
    EXPECT_EQ(request.mode, row.mode);
  }
}

TEST(LumerisUrlHandler, ABoxGivesTheEightItemFilterData) {
  // The URL lists the bounds axis by axis, but the data holds the minimum corner in items 0 to 2
  // and the maximum corner in items 3 to 5. Item 6 is the overlap flag and item 7 the scale passed
  // to Parse, here 25.4.
  const LumerisUrlRequest request = LumerisUrlRequest::Parse(
      url("lumeris://localhost/select?type=box&xmin=-1.5&xmax=2&ymin=0&ymax=0.1&zmin=3&zmax=4&overlap=true&ghost=1"),
      25.4);
  ASSERT_EQ(request.operation, LumerisUrlRequest::Select) << request.warning.toStdString();
  EXPECT_EQ(request.designation, LumerisUrlRequest::Box);
  EXPECT_EQ(request.mode, 9);
  const QVariantList data = request.filterData.toList();
  ASSERT_EQ(data.size(), 8);
  // Bounds pass through float, so 0.1 comes back as the nearest float widened to double. The other
  // values are exact in float, which allows an exact comparison.
  const double expected[] = {-1.5, 0.0, 3.0, 2.0, static_cast<float>(0.1), 4.0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(data[i].toDouble(), expected[i]) << i;
  EXPECT_EQ(data[6].type(), QVariant::Bool);
  EXPECT_TRUE(data[6].toBool());
  EXPECT_EQ(data[7].toDouble(), 25.4);
}

// The database's parameters of a box filter holding that data.
kv::kvimpl::FilterImplementationKevrane::tParameters BoxQuery(const QVariantList& data) {
  kv::client::Filter::FilterType type;
  type.mType = kv::client::Filter::BoxFilter;
  kv::client::Filter filter(kv::client::Filter::FilterId(), type);
  filter.setFilterData(data, std::string());
  kv::kvimpl::FilterImplementationKevrane::tParameters parameters;
  QString error;
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. Callers therefore check the size of the result before they index it.
  EXPECT_TRUE(kv::kvimpl::FilterImplementationKevrane::BuildSqlFunctionParameters(nullptr, &filter, parameters,
                                                                                   error, nullptr, nullptr))
      << error.toStdString();
  return parameters;
}

// A box given in a URL, one set in the box editor and one made from picked
// parts ask the database the same query on a build in metres as on one in
// inches: the corners in the build's unit, and one millimetre in that unit
// as the margin by which the database widens the box.
TEST(LumerisUrlHandler, AUrlAnEditorAndPickedPartsGiveTheSameBoxQueryInTheBuildsUnit) {
  lumerisplugintest::StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::BoxFilterEditorWidget* editor = v.plugin->editKevraneWidget()->getBoxFilterEditorWidget();
  ASSERT_NE(editor, nullptr);
  const struct {
    const char* unit;
    // One millimetre in the build's unit: 0.001 in metres, 1 / 25.4 or about 0.03937 in inches.
    float millimetre;
  } builds[] = {{"meter", 0.001f}, {"inch", float(1.0 / 25.4)}};
  for (const auto& build : builds) {
    SCOPED_TRACE(build.unit);
    std::string properties = lumerisplugintest::InstalledBuild::properties();
    // Position 1 is just after the opening brace, so the unit becomes the first member, and its
    // trailing comma relies on another member following.
    properties.insert(1, std::string(R"("unit":")") + build.unit + R"(",)");
    ASSERT_TRUE(v.plugin->loadDMU(qz::Url(), {}, {}, v.build.repository(), properties));
    // Parsed only after the build is loaded, because this call takes no scale and the result has
    // to follow the build's unit.
    const QVariantList fromUrl =
        v.plugin->getUrlHandler()
            ->parse(url("lumeris://localhost/select?type=box&xmin=0&ymin=0&zmin=0&xmax=4&ymax=5&zmax=6&overlap=1"))
            .filterData.toList();
    editor->setBox(Wm4::Vector3<float>(0, 0, 0), Wm4::Vector3<float>(4, 5, 6));
    // Corresponds to overlap=1 in the URL and to true in the picked data; the queries are compared
    // whole, so the three flags must agree.
    editor->findChild<QCheckBox*>(QStringLiteral("strictCheckBox"))->setChecked(true);
    // The build's cache knows no such instance: the box is the previous one.
    const QVariantList picked =
        v.plugin->getBoundingBoxFilterData({900001}, QVariantList{0, 0, 0, 4, 5, 6, true, 1.0}).toList();
    const auto query = BoxQuery(fromUrl);
    ASSERT_EQ(query.size(), 3u);
    EXPECT_EQ(BoxQuery(editor->getBoxFilterData()), query);
    // The previous box carries a scale of 1.0, but BoxQuery sees nothing except the data. Were
    // that 1.0 kept, the margin could not differ between the metre build and the inch build.
    EXPECT_EQ(BoxQuery(picked), query);
    float margin = 0.0f;
    // The third parameter holds the raw bytes of a float. Its size is checked first, and the copy
    // avoids reading a float from memory that may not be aligned for one.
    ASSERT_EQ(query[2].size(), sizeof margin);
    std::memcpy(&margin, query[2].data(), sizeof margin);
    EXPECT_FLOAT_EQ(margin, build.millimetre);
  }
}

TEST(LumerisUrlHandler, EveryCutOfAUrlIsRefusedOrReadWhole) {
  const QString full = QStringLiteral(
      "lumeris://localhost/select?type=box&xmin=-1&xmax=2&ymin=0&ymax=1&zmin=3&zmax=4&overlap=1&goto=1&ghost=1");
  // Runs from the empty text to the full URL. A cut after "zmax=" reads 0, below zmin=3, and is
  // refused; one after "zmax=4" is already a whole box, as the parameters that follow are
  // optional.
  for (int length = 0; length <= full.size(); ++length) {
    const LumerisUrlRequest request = LumerisUrlRequest::Parse(QUrl(full.left(length)), 1.0);
    if (request.operation == LumerisUrlRequest::Refused)
      EXPECT_FALSE(request.warning.isEmpty()) << length;
    else
      EXPECT_EQ(request.operation, LumerisUrlRequest::Select) << length;
  }
}

TEST(LumerisUrlHandler, TheRunningPluginDownloadsOrActivatesTasksAndLogsRefusals) {
  lumerisplugintest::StartedViewer started;
  ASSERT_TRUE(started.ok);
  kv::KevranePlugin* plugin = started.plugin;
  auto* get = qobject_cast<kv::client::CloudGetAction*>(
      plugin->getApplication().getActionManager()->getActionByName("CloudGetAction"));
  ASSERT_NE(get, nullptr);
  // The count is never reset, so each later check states the total so far: 1 after the first
  // download, 2 after the unknown task.
  QSignalSpy downloads(get, &QAction::triggered);

  // The desktop services hand the scheme's URLs to the handler.
  qztest::LogCapture log;
  // With a handler registered for the scheme, Qt calls it directly within openUrl, so the count
  // can be read at once.
  EXPECT_TRUE(QDesktopServices::openUrl(url("lumeris://localhost/download?task=remote")));
  ASSERT_EQ(downloads.count(), 1);
  // The download uses its ids up; the driver, without a server, names the
  // one it could not read.
  EXPECT_TRUE(get->getContainerIds().isEmpty());
  // The driver reports the failure from its own task, so the log is read only once that task has
  // ended.
  plugin->editAssetDriver()->waitEndOfTask();
  EXPECT_TRUE(log.has(qz::WARNING, "asset", "Fail to retrieve task (id:remote)"));

  kv::asset::Container* container = started.addTask();
  ASSERT_NE(container, nullptr);
  const QByteArray held = container->getContainerId();
  QDesktopServices::openUrl(QUrl(QStringLiteral("lumeris://localhost/show?task=") + QString::fromUtf8(held)));
  EXPECT_EQ(downloads.count(), 1) << "a held task is not downloaded";
  EXPECT_EQ(plugin->editContext()->getActiveTaskId(), held);
  // Showing a task that is not held falls back to downloading it, whereas the held one above was
  // only made active.
  QDesktopServices::openUrl(url("lumeris://localhost/show?task=elsewhere"));
  EXPECT_EQ(downloads.count(), 2);
  plugin->editAssetDriver()->waitEndOfTask();
  EXPECT_TRUE(log.has(qz::WARNING, "asset", "Fail to retrieve task (id:elsewhere)"));

  // Without a build the selection cannot start: nothing changes.
  QDesktopServices::openUrl(url("lumeris://localhost/select?type=metadata&cql=q&goto=1"));
  QDesktopServices::openUrl(url("lumeris://127.0.0.2/download?task=x"));
  // Neither the selection without a build nor the refused host may trigger a download.
  EXPECT_EQ(downloads.count(), 2);
  EXPECT_TRUE(log.has(qz::WARNING, "", "LumerisUrlHandler support only localhost or 127.0.0.1"));

  // Shut-down gives the scheme back to the system.
  started.viewer.finish();
  // A fresh capture, because the first one already holds this same warning. The refused URL serves
  // as a probe: a handler still registered would log it again.
  qztest::LogCapture after;
  QDesktopServices::openUrl(url("lumeris://127.0.0.2/download?task=x"));
  EXPECT_EQ(after.count("LumerisUrlHandler support only localhost or 127.0.0.1"), 0);
}

} // namespace
