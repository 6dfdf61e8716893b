// The meta annotation export over a real container, action manager and
// files, with TaskCore's test export services and GUI services told to
// record their status lines. The post-export program is a small shell
// script that writes its arguments to a file.
#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationExportAction.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/MetaAnnotationProfilModel.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/factory.h>

#include "ContentModelsTestSupport.h"
#include "ExportTestSupport.h"
#include "FakeGuiServices.h"
#include "QzLogCapture.h"
#include "support/ArgumentRecorder.h"
#include "support/GenericView.h"
#include "support/RecordingContext.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

using kv::client::MetaAnnotationExportAction;
using kv::client::MetaAnnotationModel;
using kv::client::MetaAnnotationProfilModel;
using FileNames = kv::client::ExportServicesInterface::ExportFileNames;

// Keeps each status text in order and drops the second argument. Tests compare the whole list, so
// an extra message fails them as well.
class StatusGuiServices : public contenttest::FakeGuiServices {
public:
  void showStatusMessage(const QString& text, int) override { mStatus.push_back(text); }
  QStringList mStatus;
};

/// Counts the `finished()` signals it receives.
class Receiver : public QObject {
  Q_OBJECT
public slots:
  // Connected by name through SLOT(onFinished()) in exportTo, so a rename must be made in both
  // places. Q_OBJECT in a source file also needs the .moc include at the end.
  void onFinished() { ++mCount; }

public:
  int mCount = 0;
};

// The marker tells a file that cannot be opened from one that was written empty.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// Puts a real action, list and container on top of recording services. A test usually builds
// annotations, sets the list's ids, calls exportTo and then reads the written file.
class MetaAnnotationExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    kv::asset::factory::RegisterContent(&MetaAnnotationModel::CreateInstance);
    kv::asset::factory::RegisterContent(&kv::client::MetaAnnotationList::CreateInstance);
    // Building the action also registers its export format with mExports, which the bundle points
    // to.
    mAction = std::make_unique<MetaAnnotationExportAction>(&mBundle, &mCommon.mManager);
    mList = contenttest::Add(mContainer, new kv::client::MetaAnnotationList());
  }
  void TearDown() override {
    // The action goes first, while the services it registered with still exist; then each test
    // takes back the two registrations made in SetUp.
    mAction.reset();
    kv::asset::factory::UnRegisterContent(&MetaAnnotationModel::CreateInstance);
    kv::asset::factory::UnRegisterContent(&kv::client::MetaAnnotationList::CreateInstance);
  }

  /// A meta annotation with that data and the generic view, in the
  /// container (not yet in the list).
  MetaAnnotationModel* annotation(const QVariantMap& data) {
    // The model enters the container before its aggregated contents, and these get their services
    // there. The 3D content is set last, through the container that by then holds them all.
    auto* model = new MetaAnnotationModel();
    std::vector<kv::asset::Content*> aggregated;
    model->instanciateAggregatedContent(aggregated);
    contenttest::Add(mContainer, model);
    for (kv::asset::Content* content : aggregated) {
      contenttest::Add(mContainer, content);
      content->initializeWithServices(&mBundle);
    }
    model->setJsonContent(data);
    model->setAnnotation3DJsonContent(tasklibtest::GenericView(mCustomizer), &mContainer,
                                      &mCustomizer);
    return model;
  }
  // Ids are taken as given, so a test can list one that no content has. ASSERT_TRUE leaves only
  // this helper; the calling test runs on after a failure.
  void setList(const QStringList& ids) {
    ASSERT_TRUE(mList->fromVariantMap({{"orderedListVersion", 1}, {"list", ids}}));
  }
  // Lies in a temporary folder that is deleted with the fixture; an empty name gives the folder
  // itself.
  QString path(const QString& name) const { return mFolder.filePath(name); }
  // Stores the job with setData, then runs it with trigger. With an empty second file name the
  // export goes to the first one; otherwise the second is the file written. The slot is passed
  // only together with a receiver.
  void exportTo(const FileNames& names, const MetaAnnotationProfilModel* profile = nullptr,
                QObject* receiver = nullptr) {
    mAction->setData(&mContainer, mList, names, profile, receiver,
                     receiver ? SLOT(onFinished()) : nullptr);
    mAction->trigger();
  }

  using MetaAnnotationCustomizer = kv::client::MetaAnnotationCustomizer;
  contenttest::ActionServices mCommon;
  StatusGuiServices mGui;
  tasklibtest::RecordingContext mContext;
  exporttest::TestExportServices mExports;
  // Holds the addresses of the four services above, so it must stay declared after them: members
  // are built in declaration order and destroyed in reverse.
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mContext, &mExports};
  // Loads no script, so the views made with it are those of the built-in generic annotation.
  MetaAnnotationCustomizer mCustomizer;
  kv::asset::Container mContainer;
  kv::client::MetaAnnotationList* mList = nullptr;
  std::unique_ptr<MetaAnnotationExportAction> mAction;
  QTemporaryDir mFolder;
};

TEST_F(MetaAnnotationExportTest, RegistersItsFormatWhileItLives) {
  EXPECT_EQ(mAction->getActionStdName(), "MetaAnnotationExportAction");
  EXPECT_EQ(mAction->text(), "Export annotations");
  EXPECT_EQ(mExports.getExtensionFileSuffixes("Format_MetaAnnotation_JSON"), QStringList{"json"});
  EXPECT_EQ(mExports.getExtensionDescription("Format_MetaAnnotation_JSON", true),
            "JSON JavaScript Object Notation (ECMA-404)");
  // Destroying the action must withdraw its format, or the services would go on offering an export
  // nobody carries out.
  mAction.reset();
  EXPECT_EQ(mExports.getRegisteredFormats().count("Format_MetaAnnotation_JSON"), 0u);
}

TEST_F(MetaAnnotationExportTest, OneObjectPerListEntryInListOrder) {
  const MetaAnnotationModel* first = annotation({{"title", "Pump"}});
  const MetaAnnotationModel* third = annotation({{"title", "Valve \"A\""}, {"size", 3}});
  // The order differs from that of creation, and the middle id belongs to no content, so the
  // result shows that the list decides both order and length.
  setList({QString::fromUtf8(third->getContentId()), "gone",
           QString::fromUtf8(first->getContentId())});
  exportTo(FileNames(path("a.json"), QString()));

  const QByteArray text = ReadAll(path("a.json"));
  QVariantMap root;
  // Parsed back first, so the checks on structure do not depend on the spelling of the text; that
  // is checked separately at the end.
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), root)) << text.constData();
  EXPECT_EQ(root.keys(), (QStringList{"annotations", "id", "rev", "version"}));
  EXPECT_EQ(root.value("id").toString().toUtf8(), mContainer.getContainerId());
  EXPECT_EQ(root.value("version"), 1);
  const QVariantList annotations = root.value("annotations").toList();
  ASSERT_EQ(annotations.size(), 3);
  EXPECT_EQ(annotations[0].toMap().value("metaAnnotationData"), third->getJsonContent());
  // An id that leads to no content still takes its place as an empty object, so entry 1 of the
  // file remains entry 1 of the list.
  EXPECT_EQ(annotations[1].toMap(), QVariantMap());
  EXPECT_EQ(annotations[2].toMap().value("metaAnnotationData").toMap().value("title"), "Pump");
  // The exported view has been written as text and parsed, which can change number types, so the
  // expected one takes the same way through JSON.
  EXPECT_EQ(annotations[2].toMap().value("annotation3DData"),
            contenttest::ThroughJson(first->getAnnotation3DJsonContent(&mContainer)));
  // Compact, keys in order, the empty entry as {}.
  EXPECT_TRUE(text.startsWith("{\"annotations\":[{\"annotation3DData\":{")) << text.constData();
  // Finds the empty object between its two neighbours, which pins its position as well as its
  // spelling.
  EXPECT_NE(text.indexOf("},{},{"), -1);
  EXPECT_EQ(text.indexOf('\n'), -1);
  EXPECT_TRUE(mAction->isLastFileWritten());
}

TEST_F(MetaAnnotationExportTest, EmptyListAndMissingData) {
  Receiver receiver;
  exportTo(FileNames(path("empty.json"), QString()), nullptr, &receiver);
  // Compared byte for byte: an empty list still produces a complete file, with an empty `rev`.
  EXPECT_EQ(ReadAll(path("empty.json")),
            "{\"annotations\":[],\"id\":\"" + mContainer.getContainerId() +
                "\",\"rev\":\"\",\"version\":1}");
  EXPECT_EQ(receiver.mCount, 1);

  // A second setData with the same receiver still ends its wait once; a
  // second trigger writes again and signals again.
  exportTo(FileNames(path("empty.json"), QString()), nullptr, &receiver);
  // One more, not two: naming the same receiver again does not connect it a second time.
  EXPECT_EQ(receiver.mCount, 2);
  mAction->trigger();
  // trigger without a new setData repeats the stored job, signal included.
  EXPECT_EQ(receiver.mCount, 3);

  mAction->setData(nullptr, mList, FileNames(path("none.json"), QString()), nullptr, nullptr,
                   nullptr);
  mAction->trigger();
  // The signal is sent even though there was no container to export. It still reaches the receiver
  // although this setData named none, so an earlier connection stays in place.
  EXPECT_EQ(receiver.mCount, 4);
  EXPECT_FALSE(QFile::exists(path("none.json")));
  EXPECT_FALSE(mAction->isLastFileWritten());
}

/// With a post-export program that records its arguments.
class PostExportTest : public MetaAnnotationExportTest {
protected:
  // Calls the base version itself, because GoogleTest runs only the most derived SetUp; without
  // the call there would be no action or list.
  void SetUp() override {
    MetaAnnotationExportTest::SetUp();
    mRecorder = std::make_unique<tasklibtest::ArgumentRecorder>(path(QString()));
    mScript = mRecorder->program();
    mRecord = mRecorder->recordPath();
  }
  QByteArray recorded() { return mRecorder->recorded(); }
  // Callers keep the result in a local variable, since exportTo hands its address to setData and
  // it has to be alive when trigger runs.
  MetaAnnotationProfilModel profile(const QString& commandLine) {
    MetaAnnotationProfilModel made;
    made.setCommandLineTemplate(commandLine);
    return made;
  }

  std::unique_ptr<tasklibtest::ArgumentRecorder> mRecorder;
  QString mScript;
  QString mRecord;
};

TEST_F(PostExportTest, PathsReachTheProgramAsWholeArguments) {
  // A legal file name that a quoted line would cut into three arguments.
  const QString requested = path("x\" --evil \"y.json");
  // The file name itself contains "%s", which must reach the program untouched and not be filled
  // in again.
  const QString written = path("out %s.json");
  // `%s` stands for the requested path and `%o` for the written one, as the two recorded arguments
  // show.
  const MetaAnnotationProfilModel post = profile(mScript + " %s %o");
  qztest::LogCapture log;
  exportTo(FileNames(requested, written), &post);
  // The recorder puts each argument in brackets on its own line, so a path cut at a blank or a
  // quote would show up as extra lines.
  EXPECT_EQ(recorded(), "[" + requested.toUtf8() + "]\n[" + written.toUtf8() + "]\n");
  EXPECT_TRUE(QFile::exists(written));
  // The log line puts the paths between plain quotes without escaping those inside them. It is
  // there to be read; the recorded arguments are what prove where each one begins and ends.
  EXPECT_TRUE(log.has(qz::DEBUG, "export",
                      "Start post export " + mScript.toStdString() + " \"" +
                          requested.toStdString() + "\" \"" + written.toStdString() + "\""));
}

TEST_F(PostExportTest, NoCommandOrNoFileStartsNothing) {
  qztest::LogCapture log;
  // A profile with an empty command line still exports the file but starts no program and logs
  // nothing.
  const MetaAnnotationProfilModel empty = profile(QString());
  exportTo(FileNames(path("a.json"), QString()), &empty);
  EXPECT_TRUE(mAction->isLastFileWritten());
  EXPECT_TRUE(log.lines().empty());

  // An unopenable file: reported, no program, the caller still released.
  const MetaAnnotationProfilModel post = profile(mScript + " %o");
  // The folder does not exist and the export does not create it, so opening the file fails.
  const QString blocked = path("missing/a.json");
  Receiver receiver;
  exportTo(FileNames(blocked, QString()), &post, &receiver);
  // The receiver is signalled on failure too; a caller waiting for the end of the export would
  // otherwise hang.
  EXPECT_EQ(receiver.mCount, 1);
  EXPECT_FALSE(mAction->isLastFileWritten());
  // The user gets a short status text, while the path goes to the log.
  EXPECT_EQ(mGui.mStatus, QStringList{"Unable to create result file"});
  EXPECT_EQ(log.count("Cannot open '" + blocked.toStdString() + "' for writing"), 1);
  EXPECT_FALSE(log.has(qz::DEBUG, "export", "Start post export"));
  // A program started by mistake runs as its own process and needs a moment to write its record;
  // checking at once could miss it.
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(mRecord));

  const MetaAnnotationProfilModel broken = profile(path("no-such-program") + " %o");
  exportTo(FileNames(path("b.json"), QString()), &broken);
  // A program that cannot be started ends in a warning that names it, without its arguments.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to start post process " +
                                           path("no-such-program").toStdString()));
}

TEST_F(PostExportTest, TemplatesAndPathsTable) {
  // A program in a folder with a blank in its name, quoted in the template;
  // each path is put once into its argument, so a "%o" or "%s" inside a
  // path stays as it is.
  const QString tools = path("my tools");
  ASSERT_TRUE(QDir().mkpath(tools));
  const tasklibtest::ArgumentRecorder recorder(tools);
  // The quotes keep the blank in "my tools" from splitting the program's path in two.
  const QString program = "\"" + recorder.program() + "\"";
  struct Case {
    QString commandLine;
    QString requested;
    QString written;
    QByteArray expected;
  };
  // The first row has no placeholders, so the program gets no arguments. In the second, the "%o"
  // inside the requested name stays as text. In the third, `--in=%o` is filled within its argument
  // and `%s%o` joins both paths into one, with the quotes and blanks of the names kept.
  const Case cases[] = {
      {program, path("a.json"), QString(), ""},
      {program + " %s", path("a %o b.json"), path("w %s.json"),
       "[" + path("a %o b.json").toUtf8() + "]\n"},
      {program + " --in=%o -- %s%o", path("r.json"), path("w \"q\" 'r'.json"),
       "[--in=" + path("w \"q\" 'r'.json").toUtf8() + "]\n[--]\n[" +
           (path("r.json") + path("w \"q\" 'r'.json")).toUtf8() + "]\n"},
  };
  for (const Case& c : cases) {
    // The rows share one record file, so an old record must not pass for the result of the next
    // run.
    recorder.clear();
    const MetaAnnotationProfilModel post = profile(c.commandLine);
    exportTo(FileNames(c.requested, c.written), &post);
    EXPECT_EQ(recorder.recorded(), c.expected) << c.commandLine.toStdString();
    // The first row expects an empty record, so only the existence of the file proves that the
    // program ran.
    EXPECT_TRUE(QFile::exists(recorder.recordPath())) << c.commandLine.toStdString();
  }
}

TEST(MetaAnnotationExportLibrary, TheLibraryOwnsAndRegistersTheAction) {
  contenttest::RegisteredContentModels models;
  contenttest::ActionServices common;
  contenttest::FakeGuiServices gui;
  tasklibtest::RecordingContext context;
  exporttest::TestExportServices exports;
  kv::client::ServicesInterface bundle{&common, &gui, &context, &exports};
  {
    // The inner scope ends the library while the services live on, so the checks after it can see
    // what its destructor took back.
    kv::client::KevraneTaskLibrary library(nullptr, nullptr, &bundle);
    // The cast checks the type as well as the name; an unknown name gives null and fails here too.
    EXPECT_NE(qobject_cast<MetaAnnotationExportAction*>(
                  common.mManager.getActionByName("MetaAnnotationExportAction")),
              nullptr);
    EXPECT_EQ(exports.getRegisteredFormats().count("Format_MetaAnnotation_JSON"), 1u);
  }
  // Both the action and its format must go with the library, otherwise the manager and the export
  // services would keep entries for a destroyed object.
  EXPECT_EQ(common.mManager.getActionByName("MetaAnnotationExportAction"), nullptr);
  EXPECT_EQ(exports.getRegisteredFormats().count("Format_MetaAnnotation_JSON"), 0u);
}

} // namespace

#include "MetaAnnotationExportTest.moc"
