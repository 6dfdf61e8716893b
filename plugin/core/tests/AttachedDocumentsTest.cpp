// The attached-document manager and its rows over the test cluster: the
// documents live in a "Metadata".elasticsearch table of the adapter's test
// database, read through the adapter's synchronous query; links are opened
// through URL handlers of the test, which record them.
#include "ConnectedAdapter.h"
#include "LinkRecorder.h"
#include "PluginWithSettings.h"

#include <QzLogCapture.h>

#include <AttachedDocumentContent.h>
#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/AttachedDocumentWidget.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using kv::client::AttachedDocumentInfo;
using kv::client::AttachedDocumentManager;
using kv::client::AttachedDocumentWidget;
using kv::client::IdCardRowNeighbours;
namespace content = kv::client::attacheddocumentcontent;

// The links that the desktop would open for the schemes the rows allow and
// for one they must not open.
class OpenedLinks : public lumerisplugintest::LinkRecorder {
public:
  OpenedLinks() : LinkRecorder({QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("smb")}) {}
  /// The link a row opened from its encoded url, as the recorder keeps it.
  static QString of(const std::string& encoded) { return QUrl::fromEncoded(QByteArray::fromStdString(encoded)).toString(); }
};

// Gives the counter of request ids a start near its wrap.
class CountingFrom : public AttachedDocumentManager {
public:
  using AttachedDocumentManager::AttachedDocumentManager;
  void startAt(unsigned int last) { mNextRequestId = last; }
};

AttachedDocumentInfo Stored(const std::string& id, const std::string& mimeType, const std::string& name,
                            std::int64_t version = 1) {
  AttachedDocumentInfo document;
  document.id = id;
  document.mimeType = mimeType;
  document.name = name;
  document.timestamp = version;
  return document;
}

QByteArray Png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 160));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The picture inside an image preview; null when there is none.
QImage PreviewPicture(const QByteArray& preview) {
  const QByteArray head = "<body><img src=\"data:image/png;base64,";
  const QByteArray tail = "\"/></body>";
  if (!preview.startsWith(head) || !preview.endsWith(tail)) return {};
  return QImage::fromData(QByteArray::fromBase64(preview.mid(head.size(), preview.size() - head.size() - tail.size())),
                          "PNG");
}

class AttachedDocumentsTest : public plugintest::ConnectedAdapter {
protected:
  void SetUp() override {
    ConnectedAdapter::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(mPlugin.ok);
    ASSERT_EQ(run("CREATE TABLE \"Metadata\".elasticsearch (docname text, doccontent bytea, doctype text, "
                  "param text[]);"),
              "");
    mPlugin.manager.getSettings().setValue(QStringLiteral("DBCache/cacheDirectory"), mCache.path());
    mManager = std::make_unique<CountingFrom>(&mPlugin.plugin);
    ASSERT_TRUE(mManager->initializeForBuild());
    QObject::connect(mManager.get(), &AttachedDocumentManager::attachedDocumentRequestDone,
                     [this](const AttachedDocumentManager::Result& result) { mAnswers.push_back(result); });
    IdCardRowNeighbours::SetSource([this](kal::qzDMIApplication*) {
      IdCardRowNeighbours neighbours;
      neighbours.attachedDocuments = mManager.get();
      return neighbours;
    });
  }
  void TearDown() override {
    IdCardRowNeighbours::SetSource({});
    mManager.reset();
    ConnectedAdapter::TearDown();
  }

  /// Stores `reply` as the document's content, the way the server keeps it.
  void store(const std::string& id, const QByteArray& reply, const char* type = "attacheddocument") {
    ASSERT_EQ(run("INSERT INTO \"Metadata\".elasticsearch VALUES ('" + id + "', decode('" +
                  reply.toHex().toStdString() + "', 'hex'), '" + type + "', ARRAY['compressionlevel=-2']);"),
              "");
  }
  void storeData(const std::string& id, const QByteArray& bytes) {
    store(id, QByteArray("{\"datab64\":\"") + bytes.toBase64() + "\"}");
  }

  /// Waits for the job thread, then runs one frame update.
  void deliver() {
    bool busy = true;
    bool hasResults = false;
    ASSERT_TRUE(adaptertest::WaitFor([&] {
      mManager->getStatus(busy, hasResults);
      return !busy;
    }));
    mManager->onFrameUpdate();
  }

  /// The one answer to a request of `document`.
  AttachedDocumentManager::Result fetch(const AttachedDocumentInfo& document) {
    mAnswers.clear();
    const unsigned int id = mManager->requestAttachedDocument(document);
    deliver();
    EXPECT_EQ(mAnswers.size(), 1u);
    if (mAnswers.empty()) return AttachedDocumentManager::Result(-1, 0, "");
    EXPECT_EQ(mAnswers[0].mRequestId, id);
    EXPECT_EQ(mAnswers[0].mDocumentId, document.id);
    return mAnswers[0];
  }

  std::string cacheUrl(const std::string& fileName) const {
    return QUrl::fromLocalFile(mManager->getCacheFolder() + "/" + QString::fromStdString(fileName))
        .toEncoded()
        .toStdString();
  }
  QStringList cacheFiles() const {
    return QDir(mManager->getCacheFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  lumerisplugintest::PluginWithSettings mPlugin;
  QTemporaryDir mCache{QDir::tempPath() + QStringLiteral("/attached docs XXXXXX")};
  std::unique_ptr<CountingFrom> mManager;
  std::vector<AttachedDocumentManager::Result> mAnswers;
};

TEST_F(AttachedDocumentsTest, StoredDocumentsAreFetchedOnceAndServedFromTheCache) {
  storeData("notes", "first line\n");
  const AttachedDocumentInfo notes = Stored("notes", "text/plain", "notes.txt", 3);
  const std::string name = AttachedDocumentManager::cacheName("notes", 3) + ".txt";
  const AttachedDocumentManager::Result first = fetch(notes);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.mUrl, cacheUrl(name));
  // The cache folder's name has a blank: the url is encoded.
  EXPECT_NE(first.mUrl.find("attached%20docs"), std::string::npos) << first.mUrl;
  EXPECT_EQ(first.mUrl.rfind("file:///", 0), 0u) << first.mUrl;
  EXPECT_EQ(first.mContent, "first line\n");
  EXPECT_EQ(cacheFiles(), QStringList{QString::fromStdString(name)});

  // The second request finds the file: the database is not asked again.
  ASSERT_EQ(run("DELETE FROM \"Metadata\".elasticsearch;"), "");
  const AttachedDocumentManager::Result second = fetch(notes);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.mUrl, first.mUrl);
  EXPECT_EQ(second.mContent, first.mContent);

  // Another version is another file, fetched anew.
  storeData("notes", "second version\n");
  const AttachedDocumentManager::Result newer = fetch(Stored("notes", "text/plain", "notes.txt", -4));
  EXPECT_EQ(newer.mUrl, cacheUrl(AttachedDocumentManager::cacheName("notes", -4) + ".txt"));
  EXPECT_EQ(newer.mContent, "second version\n");

  // A build opening empties the cache.
  ASSERT_TRUE(mManager->initializeForBuild());
  EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(AttachedDocumentsTest, RepliesWithoutADocumentFailAndLeaveNoFile) {
  struct Case {
    const char* name;
    const char* id;
    QByteArray reply;
    const char* type;
  };
  const Case cases[] = {
      {"no row", "absent", {}, nullptr},
      {"another doctype", "other", "{\"datab64\":\"aGk=\"}", "note"},
      {"not JSON", "text", "datab64", "attacheddocument"},
      {"no datab64", "nodata", "{\"data\":\"aGk=\"}", "attacheddocument"},
      {"datab64 not a text", "number", "{\"datab64\":1234}", "attacheddocument"},
      {"not Base64", "broken", "{\"datab64\":\"a*k=\"}", "attacheddocument"},
      {"empty reply", "blank", "", "attacheddocument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type) store(c.id, c.reply, c.type);
    qztest::LogCapture log;
    const AttachedDocumentManager::Result result = fetch(Stored(c.id, "text/plain", "a.txt"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.mUrl.empty());
    EXPECT_TRUE(result.mContent.isEmpty());
    EXPECT_TRUE(log.has(qz::CRITICAL, "", std::string("Fail to retrieve attached document ") + c.id));
    EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(',').toStdString();
  }
  // An empty "datab64" is an empty document.
  store("empty", "{\"datab64\":\"\"}");
  const AttachedDocumentManager::Result empty = fetch(Stored("empty", "text/plain", "a.txt"));
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(QFile(QUrl(QString::fromStdString(empty.mUrl)).toLocalFile()).size(), 0);
}

TEST_F(AttachedDocumentsTest, ACacheThatCannotTakeTheFileFailsTheRequest) {
  storeData("sheet", "content");
  // The cache folder went and a file stands in its place.
  const QString folder = mManager->getCacheFolder();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qztest::LogCapture log;
  const AttachedDocumentManager::Result result = fetch(Stored("sheet", "text/plain", "s.txt"));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.mUrl.empty());
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to create file " + folder.toStdString() + "/"));
  EXPECT_EQ(QFileInfo(folder).size(), 0);
}

TEST_F(AttachedDocumentsTest, FileNamesAndPreviewsFollowTheMimeType) {
  QByteArray longText(100 * 1024, 'x');
  const int cap = static_cast<int>(AttachedDocumentManager::cMaxTextPreviewBytes);
  longText[cap - 1] = '\xc3'; // a character cut by the cap
  longText[cap] = '\xa9';
  storeData("long", longText);
  storeData("page", "<p>rich</p>");
  storeData("table", "a,b\n");
  storeData("wide", Png(1024, 512));
  storeData("small", Png(200, 100));
  storeData("archive", "PK");
  struct Case {
    AttachedDocumentInfo document;
    std::string extension;
    QByteArray preview;
    QSize picture;
  };
  const Case cases[] = {
      {Stored("long", "text/plain", "long.txt"), ".txt", longText.left(cap - 1), {}},
      {Stored("page", "text/html", "page"), ".html", "<p>rich</p>", {}},
      {Stored("table", "text/csv", "t.csv"), ".csv", {}, {}},
      {Stored("table", "application/json", "t"), ".json", {}, {}},
      {Stored("wide", "image/png", "w.png"), ".png", {}, {256, 128}},
      {Stored("small", "image/png", "s"), ".png", {}, {200, 100}},
      {Stored("archive", "application/zip", "a"), ".zip", {}, {}},
      {Stored("archive", "application/pdf", "Report.PDF"), ".pdf", {}, {}},
      {Stored("archive", "", "folder.d/README"), ".", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.name + " " + c.document.mimeType);
    const AttachedDocumentManager::Result result = fetch(c.document);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.mUrl, cacheUrl(AttachedDocumentManager::cacheName(c.document.id, 1) + c.extension));
    if (c.picture.isValid()) {
      EXPECT_EQ(PreviewPicture(result.mContent).size(), c.picture);
    } else {
      EXPECT_EQ(result.mContent, c.preview);
    }
  }
  // The cache file stays whole.
  EXPECT_EQ(QFile(mManager->getCacheFolder() + "/" +
                  QString::fromStdString(AttachedDocumentManager::cacheName("long", 1)) + ".txt")
                .size(),
            longText.size());
}

TEST_F(AttachedDocumentsTest, LinksNeedNeitherQueryNorFile) {
  AttachedDocumentInfo link = Stored("sheet", "application/pdf", "sheet.pdf");
  link.url = "https://example.org/sheet.pdf";
  const AttachedDocumentManager::Result result = fetch(link);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.mUrl, link.url);
  EXPECT_TRUE(result.mContent.isEmpty());
  EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(AttachedDocumentsTest, CacheNamesAreFileNameSafeBase64) {
  EXPECT_EQ(AttachedDocumentManager::cacheName("doc/1?>", 7), "ZG9jLzE_Pg== 7");
  // "Pz4+Pz8/" in the standard alphabet.
  EXPECT_EQ(AttachedDocumentManager::cacheName("?>>???", -12), "Pz4-Pz8_ -12");
  EXPECT_EQ(AttachedDocumentManager::cacheName("", 0), " 0");
  storeData("?>>???", "x");
  const AttachedDocumentManager::Result result = fetch(Stored("?>>???", "text/plain", "x"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(cacheFiles(), QStringList{"Pz4-Pz8_ 1.txt"});
}

TEST_F(AttachedDocumentsTest, LongIdsAndExtensionsStillGiveOneFileEach) {
  // Their Base64 alone would pass the file-name limit; they differ only at
  // their end.
  const std::string prefix(400, 'd');
  const AttachedDocumentInfo first = Stored(prefix + "1", "text/plain", "a.txt");
  const AttachedDocumentInfo second = Stored(prefix + "2", "", "b." + std::string(300, 'e'));
  storeData(first.id, "first");
  storeData(second.id, "second");
  for (const auto& [document, text] : {std::pair{first, "first"}, std::pair{second, "second"}}) {
    SCOPED_TRACE(text);
    const AttachedDocumentManager::Result result = fetch(document);
    ASSERT_EQ(result.status, 1);
    QFile file(QUrl(QString::fromStdString(result.mUrl)).toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << result.mUrl;
    EXPECT_EQ(file.readAll(), text);
    EXPECT_EQ(QFileInfo(file).dir().absolutePath(), QDir(mManager->getCacheFolder()).absolutePath());
  }
  EXPECT_EQ(cacheFiles().size(), 2);
  for (const QString& name : cacheFiles()) EXPECT_LE(name.toUtf8().size(), 200) << name.toStdString();
  // Served again from the cache.
  ASSERT_EQ(run("DELETE FROM \"Metadata\".elasticsearch;"), "");
  EXPECT_EQ(fetch(first).status, 1);
}

TEST_F(AttachedDocumentsTest, RequestIdsStartAt1SkipPendingOnesAndWrapPast0) {
  AttachedDocumentInfo link;
  link.url = "https://example.org/";
  EXPECT_EQ(mManager->requestAttachedDocument(link), 1u);
  mManager->startAt(UINT_MAX - 1);
  EXPECT_EQ(mManager->requestAttachedDocument(link), UINT_MAX);
  // 0 is never given, 1 is still pending.
  EXPECT_EQ(mManager->requestAttachedDocument(link), 2u);
  deliver();
  std::vector<unsigned int> ids;
  for (const auto& answer : mAnswers) ids.push_back(answer.mRequestId);
  // Answered in the order of the requests.
  EXPECT_EQ(ids, (std::vector<unsigned int>{1u, UINT_MAX, 2u}));
}

TEST_F(AttachedDocumentsTest, CancelAnswersEveryPendingRequestAndDropsTheirLaterResults) {
  for (const char* id : {"a", "b", "c"}) storeData(id, "x");
  std::vector<unsigned int> requested;
  for (const char* id : {"c", "a", "b"}) requested.push_back(mManager->requestAttachedDocument(Stored(id, "", id)));
  mManager->cancelTreatment();
  ASSERT_EQ(mAnswers.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mAnswers[i].status, 0);
    EXPECT_EQ(mAnswers[i].mRequestId, requested[i]);
    EXPECT_TRUE(mAnswers[i].mUrl.empty());
  }
  EXPECT_EQ(mAnswers[0].mDocumentId, "c");
  EXPECT_EQ(mManager->getPendingRequestCount(), 0u);
  deliver();
  EXPECT_EQ(mAnswers.size(), 3u);
}

// The rows.

struct Row {
  AttachedDocumentWidget widget{nullptr};
  QWidget* wait() const { return widget.findChild<QWidget*>("waitWidget"); }
  QLabel* icon() const { return widget.findChild<QLabel*>("documentsType"); }
  QPushButton* button() const { return widget.findChild<QPushButton*>("mPushButtonOpenDocument"); }
  void click() { button()->click(); }
  /// The texts of the row's own menu (empty when it has none); the action
  /// named `choose` is triggered, else the menu is closed.
  QStringList menu(const QString& choose = QString()) {
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      poll.stop();
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        texts << action->text();
        if (action->text() == choose) chosen = action;
      }
      if (chosen) {
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        menu->close();
      }
    });
    poll.start(5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), widget.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&widget, &event);
    return texts;
  }
};

TEST_F(AttachedDocumentsTest, ALinkRowOpensOnTheFirstClickWithoutRequest) {
  OpenedLinks opened;
  Row row;
  AttachedDocumentInfo link = Stored("web", "text/html", "site");
  link.url = "https://example.org/a%20b";
  row.widget.setAttachedDocument(0, link, nullptr);
  EXPECT_TRUE(row.widget.isReady());
  row.click();
  EXPECT_EQ(opened.opened, QStringList{OpenedLinks::of(link.url)});
  EXPECT_EQ(mManager->getPendingRequestCount(), 0u);
  EXPECT_TRUE(row.wait()->isHidden());

  // Schemes outside the allowed ones are not opened.
  link.url = "smb://server/share/sheet.pdf";
  row.widget.setAttachedDocument(0, link, nullptr);
  qztest::LogCapture log;
  row.click();
  EXPECT_EQ(opened.opened.size(), 1);
  EXPECT_TRUE(log.has(qz::WARNING, "", "scheme is not allowed"));
}

TEST_F(AttachedDocumentsTest, AStoredDocumentIsAskedOnceThenOpensFromTheCache) {
  storeData("plan", "plan text");
  OpenedLinks opened;
  Row first;
  Row second;
  const AttachedDocumentInfo plan = Stored("plan", "text/plain", "plan.txt");
  first.widget.setAttachedDocument(0, plan, nullptr);
  second.widget.setAttachedDocument(0, plan, nullptr);
  first.click();
  EXPECT_FALSE(first.wait()->isHidden());
  EXPECT_TRUE(first.icon()->isHidden());
  first.click(); // in flight: nothing more
  EXPECT_EQ(mManager->getPendingRequestCount(), 1u);
  deliver();
  // Every row of the document takes the answer.
  for (Row* row : {&first, &second}) {
    EXPECT_TRUE(row->widget.isReady());
    EXPECT_TRUE(row->wait()->isHidden());
    EXPECT_FALSE(row->icon()->isHidden());
    EXPECT_EQ(row->widget.getUrl(), cacheUrl(AttachedDocumentManager::cacheName("plan", 1) + ".txt"));
    EXPECT_EQ(row->button()->toolTip(), "plan text");
  }
  EXPECT_TRUE(opened.opened.isEmpty());
  second.click();
  EXPECT_EQ(opened.opened, QStringList{OpenedLinks::of(second.widget.getUrl())});
}

// A request that fails (no stored document) or is cancelled puts the row
// back to not ready, with its download icon and no menu: the next click asks
// again, so one passing failure does not lose the document until the card
// is filled again.
TEST_F(AttachedDocumentsTest, AFailedOrCancelledRequestLeavesTheRowNotReadyAndIsAskedAgain) {
  const QImage downloadIcon = QPixmap(QStringLiteral(":/icons/icons/download_file.png")).toImage();
  ASSERT_FALSE(downloadIcon.isNull());
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "failed");
    const std::string id = cancelled ? "cancelled" : "missing";
    OpenedLinks opened;
    Row row;
    row.widget.setAttachedDocument(0, Stored(id, "text/plain", id + ".txt"), nullptr);
    row.click();
    if (cancelled)
      mManager->cancelTreatment();
    else
      deliver();
    EXPECT_FALSE(row.widget.isReady());
    EXPECT_EQ(row.widget.getPendingRequestId(), 0u);
    EXPECT_TRUE(row.wait()->isHidden());
    EXPECT_FALSE(row.icon()->isHidden());
    EXPECT_EQ(row.icon()->pixmap(Qt::ReturnByValue).toImage(), downloadIcon);
    EXPECT_TRUE(row.menu().isEmpty());

    storeData(id, "now there");
    row.click();
    EXPECT_NE(row.widget.getPendingRequestId(), 0u);
    EXPECT_TRUE(opened.opened.isEmpty());
    deliver();
    EXPECT_TRUE(row.widget.isReady());
    EXPECT_EQ(row.button()->toolTip(), "now there");
  }
}

// A failure answers only the row that asked: a row of the same document
// that holds its url keeps it, one that never asked can still ask.
TEST_F(AttachedDocumentsTest, AFailureAnswersOnlyTheRowThatAsked) {
  storeData("plan", "plan text");
  const AttachedDocumentInfo plan = Stored("plan", "text/plain", "plan.txt");
  Row delivered;
  delivered.widget.setAttachedDocument(0, plan, nullptr);
  delivered.click();
  deliver();
  const std::string url = delivered.widget.getUrl();
  ASSERT_FALSE(url.empty());
  Row cancelled;
  cancelled.widget.setAttachedDocument(0, plan, nullptr);
  cancelled.click();
  mManager->cancelTreatment();
  EXPECT_FALSE(cancelled.widget.isReady());
  EXPECT_EQ(delivered.widget.getUrl(), url);
  EXPECT_TRUE(delivered.widget.isReady());

  const AttachedDocumentInfo missing = Stored("missing", "text/plain", "missing.txt");
  Row waiting;
  Row asking;
  waiting.widget.setAttachedDocument(0, missing, nullptr);
  asking.widget.setAttachedDocument(0, missing, nullptr);
  asking.click();
  deliver();
  EXPECT_FALSE(asking.widget.isReady());
  EXPECT_EQ(asking.widget.getPendingRequestId(), 0u);
  EXPECT_FALSE(waiting.widget.isReady());
  storeData("missing", "now there");
  waiting.click();
  deliver();
  EXPECT_TRUE(waiting.widget.isReady());
  EXPECT_EQ(waiting.button()->toolTip(), "now there");
}

// Opening a build drops the queued jobs and their results: the requests
// still waiting are answered as failed there, as a cancel answers them, so
// that their rows do not wait for an answer that cannot come. The rows are
// not ready then, and the next click asks anew and is answered.
TEST_F(AttachedDocumentsTest, ABuildOpeningAnswersThePendingRequestsAsFailed) {
  storeData("plan", "plan text");
  storeData("sheet", "sheet text");
  Row plan;
  Row sheet;
  const AttachedDocumentInfo planDocument = Stored("plan", "text/plain", "plan.txt");
  plan.widget.setAttachedDocument(0, planDocument, nullptr);
  sheet.widget.setAttachedDocument(0, Stored("sheet", "text/plain", "sheet.txt"), nullptr);
  plan.click();
  sheet.click();
  const unsigned int planRequest = plan.widget.getPendingRequestId();
  const unsigned int sheetRequest = sheet.widget.getPendingRequestId();
  ASSERT_NE(planRequest, 0u);
  ASSERT_NE(sheetRequest, 0u);
  mAnswers.clear();

  ASSERT_TRUE(mManager->initializeForBuild());
  ASSERT_EQ(mAnswers.size(), 2u);
  EXPECT_EQ(mAnswers[0].mRequestId, planRequest);
  EXPECT_EQ(mAnswers[1].mRequestId, sheetRequest);
  for (const auto& answer : mAnswers) {
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(answer.mUrl.empty());
  }
  EXPECT_EQ(mManager->getPendingRequestCount(), 0u);
  for (Row* row : {&plan, &sheet}) {
    EXPECT_FALSE(row->widget.isReady());
    EXPECT_EQ(row->widget.getPendingRequestId(), 0u);
    EXPECT_TRUE(row->wait()->isHidden());
    EXPECT_FALSE(row->icon()->isHidden());
  }
  deliver();
  EXPECT_EQ(mAnswers.size(), 2u);

  plan.click();
  deliver();
  EXPECT_TRUE(plan.widget.isReady());
  EXPECT_EQ(plan.widget.getUrl(), cacheUrl(AttachedDocumentManager::cacheName("plan", 1) + ".txt"));
  EXPECT_EQ(plan.button()->toolTip(), "plan text");
}

// A receiver of a failed answer that asks again, while the other pending
// requests still wait for theirs, is served by its new request's job: it is
// not answered as failed with the others, and no request is answered twice.
TEST_F(AttachedDocumentsTest, ARequestMadeInsideTheFailedAnswersIsServedByItsJob) {
  storeData("plan", "plan text");
  const AttachedDocumentInfo plan = Stored("plan", "text/plain", "plan.txt");
  const struct Case {
    const char* name;
    std::function<void()> answerAsFailed;
  } cases[] = {
      {"build opening", [this] { ASSERT_TRUE(mManager->initializeForBuild()); }},
      {"cancel", [this] { mManager->cancelTreatment(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned int first = mManager->requestAttachedDocument(plan);
    mManager->requestAttachedDocument(Stored("sheet", "text/plain", "sheet.txt"));
    unsigned int again = 0;
    const QMetaObject::Connection askAgain =
        QObject::connect(mManager.get(), &AttachedDocumentManager::attachedDocumentRequestDone,
                         [&](const AttachedDocumentManager::Result& result) {
                           if (result.mRequestId == first) again = mManager->requestAttachedDocument(plan);
                         });
    mAnswers.clear();
    c.answerAsFailed();
    QObject::disconnect(askAgain);
    ASSERT_NE(again, 0u);
    ASSERT_EQ(mAnswers.size(), 2u);
    for (const auto& answer : mAnswers) EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(mManager->getPendingRequestCount(), 1u);
    deliver();
    ASSERT_EQ(mAnswers.size(), 3u);
    EXPECT_EQ(mAnswers[2].mRequestId, again);
    EXPECT_EQ(mAnswers[2].status, 1);
    EXPECT_EQ(mAnswers[2].mUrl, cacheUrl(AttachedDocumentManager::cacheName("plan", 1) + ".txt"));
    EXPECT_EQ(mManager->getPendingRequestCount(), 0u);
  }
}

TEST_F(AttachedDocumentsTest, TheMenuOffersWhatTheTypePreviews) {
  storeData("doc", "<b>bold</b>");
  storeData("pic", Png(40, 20));
  struct Case {
    const char* id;
    const char* mimeType;
    QStringList entries;
  };
  const Case cases[] = {
      {"doc", "text/csv", {"Copy url"}},
      {"doc", "text/plain", {"Copy text", "Copy url"}},
      {"doc", "text/html", {"Copy text", "Copy url"}},
      {"pic", "image/png", {"Copy picture", "Copy url"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mimeType);
    Row row;
    row.widget.setAttachedDocument(0, Stored(c.id, c.mimeType, c.id), nullptr);
    EXPECT_TRUE(row.menu().isEmpty()); // not ready: no menu of its own
    row.click();
    deliver();
    EXPECT_TRUE(adaptertest::WaitFor([&] { return row.widget.isReady(); }, 10));
    EXPECT_EQ(row.menu(), c.entries);
  }

  QClipboard* clipboard = QApplication::clipboard();
  Row row;
  row.widget.setAttachedDocument(0, Stored("doc", "text/html", "doc"), nullptr);
  row.click();
  deliver();
  // The clipboard is the display server's: what was set is waited for.
  row.menu("Copy url");
  EXPECT_TRUE(adaptertest::WaitFor([&] { return clipboard->text().toStdString() == row.widget.getUrl(); }, 10));
  EXPECT_EQ(clipboard->text().toStdString(), row.widget.getUrl());
  row.menu("Copy text");
  EXPECT_TRUE(adaptertest::WaitFor([&] { return clipboard->text() == "<b>bold</b>"; }, 10));
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data("text/html").contains("bold"), true);
  EXPECT_EQ(data->text(), "<b>bold</b>");

  row.widget.setAttachedDocument(0, Stored("pic", "image/png", "pic"), nullptr);
  row.click();
  deliver();
  row.menu("Copy picture");
  EXPECT_TRUE(adaptertest::WaitFor([&] { return clipboard->image().size() == QSize(40, 20); }, 10));
  EXPECT_EQ(clipboard->image().size(), QSize(40, 20));
}

// A panel around the row, counting the context menus that reach it.
class MenuCountingParent : public QWidget {
public:
  int offered = 0;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    ++offered;
    event->accept();
  }
};

// Once the row ran an action of its menu, the event is its own; otherwise
// (no menu, or one closed without a choice) it goes on to the parent.
TEST_F(AttachedDocumentsTest, OnlyAMenuClosedWithoutAChoiceReachesTheParent) {
  storeData("doc", "text");
  MenuCountingParent parent;
  Row row;
  row.widget.setParent(&parent);
  row.widget.setAttachedDocument(0, Stored("doc", "text/plain", "doc"), nullptr);
  row.menu();
  EXPECT_EQ(parent.offered, 1) << "not ready: no menu of the row's own";
  row.click();
  deliver();
  ASSERT_TRUE(row.widget.isReady());
  row.menu("Copy url");
  EXPECT_EQ(parent.offered, 1);
  row.menu("Copy text");
  EXPECT_EQ(parent.offered, 1);
  row.menu();
  EXPECT_EQ(parent.offered, 2);
}

// The shown tool tip of `widget`, after a hover; null when none shows.
QLabel* HoverToolTip(QWidget* widget) {
  QToolTip::hideText();
  QHelpEvent hover(QEvent::ToolTip, QPoint(4, 4), widget->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(widget, &hover);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (QByteArray(top->metaObject()->className()) == "QTipLabel" && top->isVisible()) return qobject_cast<QLabel*>(top);
  return nullptr;
}

// Previews and descriptions are what others stored: their tool tips read
// no file of this machine. The answers come straight to the row.
TEST(AttachedDocumentToolTips, LoadNoFileTheDocumentNames) {
  AttachedDocumentManager manager(nullptr);
  IdCardRowNeighbours::SetSource([&manager](kal::qzDMIApplication*) {
    IdCardRowNeighbours neighbours;
    neighbours.attachedDocuments = &manager;
    return neighbours;
  });
  // A tall picture of this machine: shown, it would make the tip as tall.
  QTemporaryDir folder;
  const QString picture = QDir(folder.path()).filePath("outside.png");
  {
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Png(20, 400));
  }
  const QByteArray image = "<img src=\"" + picture.toUtf8() + "\"/>";
  const QByteArray page = "<p style=\"background-image:url('" + picture.toUtf8() + "')\">x" + image + "</p>";
  struct Case {
    const char* mimeType;
    std::string description;
    bool preview;
  };
  const Case cases[] = {
      {"text/html", "", true},
      {"text/plain", "", true},
      {"text/csv", "<p>" + image.toStdString() + "</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mimeType);
    Row row;
    AttachedDocumentInfo document = Stored("page", c.mimeType, "page");
    document.description = c.description;
    row.widget.setAttachedDocument(0, document, nullptr);
    AttachedDocumentManager::Result answer(1, 1, "page");
    answer.mUrl = "file:///nowhere/page";
    if (c.preview) answer.mContent = page;
    row.widget.onAttachedDocumentRequestDone(answer);
    ASSERT_TRUE(row.widget.isReady());
    QWidget* hovered = c.preview ? static_cast<QWidget*>(row.button())
                                 : row.widget.findChild<QLabel*>("mLabelDocumentName");
    QLabel* tip = HoverToolTip(hovered);
    ASSERT_NE(tip, nullptr);
    EXPECT_LT(tip->sizeHint().height(), 400);
    if (c.preview) EXPECT_TRUE(tip->text().contains('x'));
  }
  IdCardRowNeighbours::SetSource({});
}

TEST_F(AttachedDocumentsTest, ARowRefilledWithAnotherDocumentIgnoresTheFirstOnesAnswer) {
  storeData("one", "1");
  Row row;
  row.widget.setAttachedDocument(0, Stored("one", "text/plain", "one"), nullptr);
  row.click();
  // Back to the pool and out again for another document.
  row.widget.reset();
  row.widget.setAttachedDocument(0, Stored("two", "text/plain", "two"), nullptr);
  deliver();
  EXPECT_FALSE(row.widget.isReady());
  EXPECT_TRUE(row.button()->toolTip().isEmpty());
  // Reset rows hold no connection.
  row.widget.reset();
  mManager->cancelTreatment();
  EXPECT_FALSE(row.widget.isReady());
}

// The stored form, cut anywhere: a clean failure or the document, never a
// crash, and a cut reply never yields the whole document.
TEST(AttachedDocumentContent, EveryTruncationOfAReplyIsRefusedOrShort) {
  const QByteArray document = Png(3, 2);
  const QByteArray reply = QByteArray("{\"datab64\":\"") + document.toBase64() + "\",\"name\":\"p.png\"}";
  QByteArray decoded;
  std::string why;
  ASSERT_TRUE(content::decodeStoredDocument(reply.constData(), static_cast<std::size_t>(reply.size()), decoded, why));
  ASSERT_EQ(decoded, document);
  for (int length = 0; length < reply.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(content::decodeStoredDocument(reply.constData(), static_cast<std::size_t>(length), decoded, why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(decoded.isEmpty());
  }
  // A picture cut anywhere gives a preview or none, and only once its size
  // was read.
  for (int length = 0; length < document.size(); ++length) {
    QByteArray cut = document.left(length);
    QBuffer device(&cut);
    device.open(QIODevice::ReadOnly);
    const QByteArray preview = content::imagePreview(device, 256, 1000);
    if (!preview.isEmpty()) {
      EXPECT_EQ(PreviewPicture(preview).size(), QSize(3, 2)) << length;
    }
  }
}

TEST(AttachedDocumentContent, PicturesAboveThePixelLimitAreNotDecoded) {
  QByteArray picture = Png(300, 200);
  for (const auto& [limit, previewed] : {std::pair<qint64, bool>{60000, true}, {59999, false}}) {
    QBuffer device(&picture);
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(!content::imagePreview(device, 256, limit).isEmpty(), previewed) << limit;
  }
}

TEST(AttachedDocumentContent, TextPreviewsEndOnAWholeCharacter) {
  struct Case {
    QByteArray text;
    QByteArray preview;
  };
  // Caps of 4 bytes: "é" is two bytes, "€" three, "😀" four.
  const Case cases[] = {
      {"abcd", "abcd"},          {"abcdef", "abcd"},        {"abc\xc3\xa9", "abc"},
      {"ab\xe2\x82\xac", "ab"},  {"\xf0\x9f\x98\x80z", "\xf0\x9f\x98\x80"},
      {"a\xe2\x82\xac", "a\xe2\x82\xac"}, {"abc", "abc"},
  };
  for (const Case& c : cases) {
    QByteArray text = c.text;
    QBuffer device(&text);
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(content::textPreview(device, 4), c.preview) << c.text.toHex().toStdString();
  }
}

} // namespace
