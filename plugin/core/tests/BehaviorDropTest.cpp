// Files dropped on the 3D view: local session and task files, and virtual
// files of other programs (a file-group descriptor and the file's contents,
// built here by hand as X11 offers them only between Qt programs), written
// into the drop cache of a temporary cache folder.

#include "ModalAnswers.h"
#include "ViewerWithBuild.h"

#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/DroppedFileName.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/GuiServices.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using lumerisplugintest::answerFile;
using lumerisplugintest::ViewerWithBuild;

// virtualFile() files its two blocks under these names. A MIME format is matched as a whole
// string, so the quotes around the value are part of the name.
const QString kDescriptor =
    QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptor\"");
const QString kContents = QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\"");

// A descriptor of the size the shell writes for one file: the count, then
// one record whose name field starts at byte 76.
QByteArray descriptor(const QByteArray& name, quint32 count = 1) {
  // 336 is 4 bytes of count plus one record of 332, and also 76 + 260, so the name field runs to
  // the last byte. The zero fill supplies the NUL behind a shorter name.
  QByteArray bytes(336, '\0');
  // Lowest byte first: a count of 2 becomes 02 00 00 00. The shift binds tighter than the mask, so
  // each pass keeps one byte of the shifted count.
  for (int i = 0; i < 4; ++i) bytes[i] = char(count >> (8 * i) & 0xFF);
  // As many bytes are taken out as are put in, so the array stays at 336. A name of 260 bytes or
  // more fills the field and leaves no NUL.
  bytes.replace(76, std::min(int(name.size()), 260), name.left(260));
  return bytes;
}

std::unique_ptr<QMimeData> localFiles(const QStringList& paths) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  // A path that starts with "http" becomes a URL as it stands, which gives a table row a file that
  // is not local; other paths become file URLs.
  for (const QString& path : paths)
    urls << (path.startsWith(QLatin1String("http")) ? QUrl(path) : QUrl::fromLocalFile(path));
  data->setUrls(urls);
  return data;
}

std::unique_ptr<QMimeData> virtualFile(const QByteArray& name, const QByteArray& contents,
                                       quint32 count = 1) {
  // The caller owns the result. Where a test passes it as a temporary, it lives until the whole
  // offer() expression is done, so the event's pointer to it stays valid for the call.
  auto data = std::make_unique<QMimeData>();
  data->setData(kDescriptor, descriptor(name, count));
  data->setData(kContents, contents);
  return data;
}

// A refused descriptor reads as an empty name. QString compares a null and an empty string as
// equal, so the table does not tell the two apart.
TEST(LumerisDroppedFileName, NamesAreBareOrRefused) {
  struct Row {
    const char* what;
    QByteArray bytes;
    QString name;
  };
  const QByteArray wide(300, 'n');
  // The 300 letters are cut to the 260 of the field, and "tail" follows directly, 340 bytes in
  // all. A search for a NUL that ignored the field's end would run on into "tail".
  QByteArray unterminated = descriptor(wide);
  unterminated.append("tail");
  QByteArray countOfTwoFiftySeven = descriptor("a.oo");
  // Byte 0 already holds 1, so setting byte 1 gives 1 + 256 = 257. A reader that looked at the low
  // byte alone would take this for a single file.
  countOfTwoFiftySeven[1] = 1;
  const Row rows[] = {
      {"a plain name", descriptor("plan.oot"), "plan.oot"},
      {"UTF-8", descriptor("\xC3\xA9t\xC3\xA9.oo"), QString::fromUtf8("\xC3\xA9t\xC3\xA9.oo")},
      {"folders with slashes are cut", descriptor("../../etc/plan.oot"), "plan.oot"},
      {"and with backslashes", descriptor("..\\..\\Users\\x\\plan.oo"), "plan.oo"},
      {"mixed", descriptor("a\\b/c.oot"), "c.oot"},
      {"a name ending in a folder", descriptor("dir/"), ""},
      {"dot", descriptor("."), ""},
      {"dot dot", descriptor(".."), ""},
      {"dot dot after a folder", descriptor("x/.."), ""},
      {"empty", descriptor(""), ""},
      {"count 0", descriptor("plan.oot", 0), ""},
      {"count 2", descriptor("plan.oot", 2), ""},
      {"count 257", countOfTwoFiftySeven, ""},
      {"no NUL: the 260 bytes of the field, not the bytes after", unterminated,
       QString(260, QLatin1Char('n'))},
      {"76 bytes", descriptor("plan.oot").left(76), ""},
      {"no bytes", QByteArray(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(kv::client::readDroppedFileName(row.bytes), row.name);
  }
}

// Every cut of a 336-byte descriptor, each in a block of exactly its size
// so that the sanitizer sees a read past it.
TEST(LumerisDroppedFileName, EveryTruncationReadsOnlyItsBytes) {
  const QByteArray whole = descriptor("dir/plan.oot");
  ASSERT_EQ(whole.size(), 336);
  const QString name = QStringLiteral("dir/plan.oot");
  // The upper bound is included, so the uncut descriptor is read as well, and size 0 is the empty
  // block.
  for (int size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    // fromRawData() does not copy, so the reads go to this heap block itself. A copying QByteArray
    // would bring its own buffer with a NUL after the data, and a read past the end could go
    // unnoticed.
    std::vector<char> block(whole.constData(), whole.constData() + size);
    const QString read =
        kv::client::readDroppedFileName(QByteArray::fromRawData(block.data(), size));
    // What is left of the name after the cut: size 79 keeps "dir", 80 keeps "dir/", 81 keeps
    // "dir/p", and from 88 on the name is whole.
    const QString kept = name.left(std::max(0, size - 76));
    // "dir/" ends in a folder and gives nothing, and "dir/p" gives "p". Without a slash indexOf()
    // is -1, so mid(0) returns "dir" unchanged.
    const QString expected =
        kept.endsWith(QLatin1Char('/')) ? QString() : kept.mid(kept.indexOf(QLatin1Char('/')) + 1);
    EXPECT_EQ(read, size > 76 ? expected : QString());
  }
}

// A started viewer whose cache setting points into a temporary folder, with a second folder for
// the files to drop. Both folders are removed with the fixture. Tests must assert ok before
// anything else, because behavior is null when the base has no plug-in.
struct DropViewer : ViewerWithBuild {
  DropViewer() {
    behavior = plugin ? plugin->editBehavior() : nullptr;
    // The base is built before this body runs, so ok already holds its result and can only be
    // narrowed here.
    ok = ok && behavior && cache.isValid() && files.isValid();
    if (ok) setCacheDirectory(cache.path());
  }
  void setCacheDirectory(const QString& path) const {
    // The behaviour follows this setting at once: a test below empties it in mid-run and finds the
    // drop cache folder empty on the next call.
    application()->getSettings().setValue(QStringLiteral("DBCache/cacheDirectory"), path);
  }
  // Whether the behaviour took the drag (or drop) as a copy.
  bool offer(QEvent::Type type, const QMimeData& data) const {
    // The drag-enter and drag-move events both derive from QDropEvent, so one pointer serves all
    // three kinds. The event only points to the data, which the caller must keep alive.
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
      event = std::make_unique<QDragEnterEvent>(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction,
                                                &data, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove)
      event = std::make_unique<QDragMoveEvent>(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data,
                                               Qt::LeftButton, Qt::NoModifier);
    else
      event = std::make_unique<QDropEvent>(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data,
                                           Qt::LeftButton, Qt::NoModifier);
    // The event starts as an ignored move. A true result therefore needs the filter both to accept
    // it and to change the action to copy; a filter that does nothing yields false.
    event->setDropAction(Qt::MoveAction);
    event->ignore();
    // The filter returns false whether it took the event or not, so the answer has to be read from
    // the event itself.
    EXPECT_FALSE(behavior->eventFilter(plugin->getBackgroundEventHandler(), event.get()));
    return event->isAccepted() && event->dropAction() == Qt::CopyAction;
  }
  // Only composes a path; no file is created. A test that needs a real file writes it there first.
  QString path(const char* name) const { return files.filePath(QString::fromLatin1(name)); }

  kv::client::Behavior* behavior = nullptr;
  QTemporaryDir cache;
  QTemporaryDir files;
};

TEST(LumerisBehaviorDrops, WhatADragOffers) {
  DropViewer v;
  ASSERT_TRUE(v.ok);
  struct Row {
    const char* what;
    std::unique_ptr<QMimeData> data;
    bool accepted;
  };
  // None of the local files named here exist on disk, so a drag is judged by its URLs and names
  // alone. The array is not const-copied from elsewhere because each row owns its mime data.
  Row rows[] = {
      {"one session file", localFiles({v.path("a.oo")}), true},
      {"task files", localFiles({v.path("a.oot"), v.path("b.oot")}), true},
      {"other files beside are ignored", localFiles({v.path("a.oot"), v.path("notes.txt")}), true},
      {"a session file with a task file", localFiles({v.path("a.oo"), v.path("b.oot")}), false},
      {"two session files", localFiles({v.path("a.oo"), v.path("b.oo")}), false},
      {"no file of ours", localFiles({v.path("notes.txt")}), false},
      {"a session file that is not local", localFiles({"http://example.invalid/a.oo"}), false},
      {"a virtual task file", virtualFile("plan.oot", "x"), true},
      {"a virtual session file under folders", virtualFile("..\\..\\a.oo", "x"), true},
      {"a virtual file of another kind", virtualFile("plan.txt", "x"), false},
      {"a descriptor of two files", virtualFile("plan.oot", "x", 2), false},
      {"a virtual file named ..", virtualFile("..", "x"), false},
      {"nothing we read", std::make_unique<QMimeData>(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Enter and move are asked separately with the same data and must agree, so the answer does
    // not change while the drag goes on.
    EXPECT_EQ(v.offer(QEvent::DragEnter, *row.data), row.accepted);
    EXPECT_EQ(v.offer(QEvent::DragMove, *row.data), row.accepted);
  }
  // Accepted virtual files were among the rows, so this shows that their contents are not written
  // before the drop.
  EXPECT_FALSE(QFileInfo::exists(v.behavior->getDropCacheFolder())) << "a drag writes nothing";

  const auto session = localFiles({v.path("a.oo")});
  // The same single session file was accepted in the table above, so only the application's status
  // can cause the refusal. It is set back to idle for the checks that follow.
  v.application()->setApplicationStatus(kal::qzDMIApplication::AppStatusStoring, QString());
  EXPECT_FALSE(v.offer(QEvent::DragEnter, *session)) << "busy";
  EXPECT_FALSE(v.offer(QEvent::Drop, *session)) << "busy";
  v.application()->setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  // Had the drop gone through, the missing a.oo would have raised a message, as the next test
  // shows.
  EXPECT_TRUE(v.toast().isEmpty()) << "the refused drop opened nothing";

  // An empty setting leaves no place to write contents to, so virtual files are refused already
  // during the drag.
  v.setCacheDirectory(QString());
  EXPECT_EQ(v.behavior->getDropCacheFolder(), QString());
  EXPECT_FALSE(v.offer(QEvent::DragEnter, *virtualFile("plan.oot", "x")))
      << "no cache folder, no virtual files";
  EXPECT_TRUE(v.offer(QEvent::DragEnter, *localFiles({v.path("a.oot")})))
      << "local files need none";
}

TEST(LumerisBehaviorDrops, DroppedFilesAreOpenedOrImported) {
  DropViewer v;
  ASSERT_TRUE(v.ok);
  // A session file goes to the open action, which reports it missing.
  EXPECT_TRUE(v.offer(QEvent::Drop, *localFiles({v.path("a.oo")})));
  EXPECT_EQ(
      v.toast(),
      QStringLiteral(
          "Unable to open your last session because a.oo file is missing from your computer"));

  // A real task file, through the export action.
  kv::asset::Container* plan = v.addTask();
  ASSERT_NE(plan, nullptr);
  plan->setName(QStringLiteral("plan"));
  const QString exported = v.path("plan.oot");
  auto* exporter = qobject_cast<kv::client::ExportTasksAction*>(
      v.application()->getActionManager()->getActionByName("ExportTasksAction"));
  ASSERT_NE(exporter, nullptr);
  // The task and the answer for the file name are both set before trigger(), and settle() runs
  // before the file is read.
  exporter->setTaskId(plan->getContainerId());
  answerFile(exported);
  exporter->trigger();
  v.settle();
  QFile file(exported);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // These bytes serve again as the contents of a virtual file below, where empty contents would be
  // refused.
  ASSERT_FALSE(bytes.isEmpty());
  // With the original task gone, a "plan" found after the drop can only come from the import.
  v.removeAll();

  EXPECT_TRUE(v.offer(QEvent::Drop, *localFiles({exported})));
  v.settle();
  EXPECT_EQ(v.names(), QStringList{"plan"});
  v.removeAll();

  // The same task as a virtual file whose name climbs out of the cache: it
  // lands inside the drop cache under its last part and is imported.
  const QString dropCache = v.behavior->getDropCacheFolder();
  EXPECT_EQ(dropCache, QDir(v.cache.path()).filePath(QStringLiteral("DropCache")));
  // Both kinds of separator count: the last part after the backslash is plan.oot. Taken literally
  // from DropCache, ../../escaped would lie one level above the cache folder, which is the place
  // checked below.
  EXPECT_TRUE(v.offer(QEvent::Drop, *virtualFile("../../escaped\\plan.oot", bytes)));
  v.settle();
  QFile cached(QDir(dropCache).filePath(QStringLiteral("plan.oot")));
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  EXPECT_EQ(cached.readAll(), bytes);
  // The drop cache must be the sole entry, so nothing was written beside it in the cache folder.
  EXPECT_EQ(QDir(v.cache.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList{"DropCache"});
  EXPECT_FALSE(QFileInfo::exists(QDir(v.cache.path()).filePath(QStringLiteral("../escaped"))));
  EXPECT_EQ(v.names(), QStringList{"plan"});
  v.removeAll();

  // A virtual session file is written there too and opened from there.
  EXPECT_TRUE(v.offer(QEvent::Drop, *virtualFile("C:\\Users\\me\\review.oo", "not a session")));
  const QString session = QDir(dropCache).filePath(QStringLiteral("review.oo"));
  // Checked before settle(): the contents are on disk by the time the drop event returns.
  EXPECT_TRUE(QFileInfo::exists(session));
  v.settle();
  // The path in the message shows that the written copy was opened, not the foreign C: path. Only
  // the start is compared, as further text may follow.
  EXPECT_TRUE(v.toast().startsWith(QStringLiteral("Unable to open session (%1)").arg(session)))
      << v.toast().toStdString();

  // Empty contents, or a cache file that cannot be written, refuse the drop.
  EXPECT_FALSE(v.offer(QEvent::Drop, *virtualFile("empty.oot", QByteArray())));
  EXPECT_FALSE(QFileInfo::exists(QDir(dropCache).filePath(QStringLiteral("empty.oot"))));
  // A folder that already bears the file's name makes opening it for writing fail.
  ASSERT_TRUE(QDir(dropCache).mkdir(QStringLiteral("taken.oot")));
  EXPECT_FALSE(v.offer(QEvent::Drop, *virtualFile("taken.oot", bytes)));
  // A full disk: a small write only fails once it is flushed; nothing is
  // opened and nothing half-written stays under that name.
  const QString full = QDir(dropCache).filePath(QStringLiteral("full.oot"));
  // /dev/full can be opened but fails writes with "no space left". The 100 bytes fit in QFile's
  // buffer, so the error first appears at the flush.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
  EXPECT_FALSE(v.offer(QEvent::Drop, *virtualFile("full.oot", QByteArray(100, 'x'))));
  // Both questions are needed, because exists() follows a link and reports on its target, while
  // isSymLink() sees the link itself.
  EXPECT_FALSE(QFileInfo(full).isSymLink() || QFileInfo::exists(full));
  v.settle();
  EXPECT_TRUE(v.names().isEmpty());
}

TEST(LumerisBehaviorDrops, TheDropCacheGoesWithTheBehaviour) {
  DropViewer v;
  ASSERT_TRUE(v.ok);
  QString folder;
  {
    // A behaviour of its own in an inner scope, so that its destructor runs while the viewer is
    // still there to be checked.
    kv::client::Behavior behavior(v.application(), nullptr);
    folder = behavior.getDropCacheFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Declared after the behaviour and so destroyed before it: the file is closed when the folder
    // is removed. Its presence shows that a folder with content goes too.
    QFile file(QDir(folder).filePath(QStringLiteral("left.oot")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QFileInfo::exists(v.cache.path())) << "only the drop cache goes";
}

} // namespace
