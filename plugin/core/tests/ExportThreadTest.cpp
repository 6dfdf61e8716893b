/*
 * Runs export jobs on a real worker thread whose table answers come from the fixture, then checks
 * the job's status, the requests made, the log and the files left in a temporary folder. A test
 * sets the table's rows, takes a job from JobInto, adjusts its settings and hands it over; status
 * 1 is success and 0 failure. The log capture is created before the job is handed over, so the
 * worker's lines are caught from the start.
 */
#include "ExportThreadFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using exportthreadtest::Leaf;
using exportthreadtest::ThreadWithTable;
using kv::client::ExportThread;

// The smallest job: one part instance, id 7, to match the Leaf(7) rows of the tests, and no file
// extension, so nothing is written unless a test sets one.
std::unique_ptr<ExportThread::ExportJob> JobInto(const QString& folder) {
  auto job = std::make_unique<ExportThread::ExportJob>();
  job->partInstances.insert(kv::BuildSource, 7);
  job->settings.outputDirectory = folder.toStdString();
  job->settings.baseName = "part";
  return job;
}

TEST(LumerisPluginExportThread, StepWeightsFollowTheSettings) {
  // Simplification counts only with a geometry format: 0.5 gives a fifth weight of 0 without one
  // and 1.5 with "obj". A value of 0 or below turns that step off, as the second and last rows
  // show.
  const struct {
    const char* geometry;
    const char* structure;
    float simplification;
    std::vector<double> weights;
  } cases[] = {
      {"", "", 0.5f, {0.1, 0.5, 0.1, 0, 0, 0, 0.3}},
      {"obj", "", 0.f, {0.1, 0.5, 0.1, 0.8, 0, 0.1, 0.8}},
      {"obj", "", 0.5f, {0.1, 0.5, 0.2, 0.8, 1.5, 0.1, 0.8}},
      {"jt", "stp", 0.5f, {0.1, 0.5, 0.2, 0.8, 1.5, 1.5, 0.3}},
      {"jt", "stp", -1.f, {0.1, 0.5, 0.2, 0.8, 0, 1.5, 0.3}},
  };
  for (const auto& c : cases) {
    ExportThread::ExportJobSettings settings;
    settings.geometryExtension = c.geometry;
    settings.structureExtension = c.structure;
    settings.simplification = c.simplification;
    // The doubles are compared exactly, so each weight has to be the listed constant and not a
    // rounded sum.
    EXPECT_EQ(ExportThread::StepWeights(settings), c.weights) << c.geometry << " " << c.structure;
  }
}

TEST(LumerisPluginExportThread, JobWithoutExtensionsWritesNothingAndSucceeds) {
  ThreadWithTable fixture;
  fixture.table->rows = {Leaf(7)};
  QTemporaryDir folder;
  qztest::LogCapture log;
  EXPECT_EQ(fixture.run(JobInto(folder.path())), 1);
  // The hierarchy of the job's one id, then the part metadata of its part
  // (another use case, recorded as 0 here).
  EXPECT_EQ(fixture.table->requests, (std::vector<int>{1, 0}));
  EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(log.has(qz::DEBUG, "export", "Starting export, no geometry, no PS"));
  EXPECT_TRUE(log.has(qz::DEBUG, "export", "Export finished successfully in "));
  EXPECT_EQ(fixture.thread->getLastError(), "");
}

TEST(LumerisPluginExportThread, RefusedJobsLogWhy) {
  QTemporaryDir folder;
  {
    ThreadWithTable disabled(1);
    qztest::LogCapture log;
    EXPECT_EQ(disabled.run(JobInto(folder.path())), 0);
    EXPECT_EQ(log.count("Export thread is disabled"), 1);
    // The refusal comes before the first request to the table.
    EXPECT_TRUE(disabled.table->requests.empty());
  }
  {
    ThreadWithTable noLoader(0, false);
    qztest::LogCapture log;
    EXPECT_EQ(noLoader.run(JobInto(folder.path())), 0);
    EXPECT_EQ(log.count("ExportThread, loader is not ready"), 1);
  }
  {
    ThreadWithTable other;
    qztest::LogCapture log;
    // A job of the base type is not an ExportJob, so the worker has to notice this itself and
    // still deliver a result with status 0.
    other.thread->addJob(std::make_unique<kv::client::WorkerThread::JobInterface>());
    // The start values make the loop ask at least once; it ends when the worker is idle and a
    // result waits, so takeResult() has something to return.
    bool busy = true, results = false;
    while (busy || !results) other.thread->getStatus(busy, results);
    const auto result = other.thread->takeResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(log.count("ExportJob is NULL"), 1);
  }
}

TEST(LumerisPluginExportThread, EmptyHierarchyFailsTheFirstStep) {
  // The table gets no rows, so the hierarchy comes back empty: one line gives the cause and a
  // second names the failed step.
  ThreadWithTable fixture;
  QTemporaryDir folder;
  qztest::LogCapture log;
  EXPECT_EQ(fixture.run(JobInto(folder.path())), 0);
  EXPECT_EQ(log.count("Export retrieveHierarchy, result is empty !"), 1);
  EXPECT_EQ(log.count("Export error in retrieveHierarchy"), 1);
}

TEST(LumerisPluginExportThread, CancelDuringTheHierarchyPollLogsOnlyTheCancel) {
  ThreadWithTable fixture;
  fixture.table->rows = {Leaf(7)};
  QTemporaryDir folder;
  qztest::LogCapture log(qztest::LogCapture::kAllLevels);
  // Uses addJob() directly, as the job must still be running when it is cancelled below.
  fixture.thread->addJob(JobInto(folder.path()));
  // The request is in flight and never answered: the worker polls.
  while (fixture.table->requests.empty()) qz::qzThread::msleep(2);
  // The log is read straight after this call, so the checks rely on clearJobs() returning only
  // once the cancelled job has ended.
  fixture.thread->clearJobs();
  EXPECT_EQ(log.count("Export retrieveHierarchy, canceled"), 1);
  EXPECT_EQ(fixture.table->cancelled, 1);
  for (const qztest::CapturedLine& line : log.lines())
    EXPECT_NE(line.type, qz::CRITICAL) << line.message;
}

TEST(LumerisPluginExportThread, PostExportCommands) {
  QTemporaryDir root;
  const struct {
    const char* folder;
    const char* command;
    int status;
    bool refused;
  } cases[] = {
      {"plain", "/bin/true \"an argument\"", 1, false},
      {"plain", "/no/such/program arg", 0, true},
      // A quote in the folder would split the quoted paths elsewhere.
      {"a\"b", "/bin/true", 0, true},
  };
  for (const auto& c : cases) {
    ThreadWithTable fixture;
    fixture.table->rows = {Leaf(7)};
    const QString folder = root.filePath(QString::fromUtf8(c.folder));
    // mkpath() also succeeds for a folder that exists, which the second "plain" case needs.
    ASSERT_TRUE(QDir().mkpath(folder));
    auto job = JobInto(folder);
    job->settings.geometryExtension = "obj";
    // No simplification step: only the written file and the command matter here.
    job->settings.simplification = 0;
    job->settings.geometryCommandLine = QString::fromUtf8(c.command);
    job->settings.metadataCommandLine = QStringLiteral("true metadata");
    qztest::LogCapture log;
    EXPECT_EQ(fixture.run(std::move(job)), c.status) << c.command;
    EXPECT_TRUE(QFileInfo::exists(folder + "/part.obj")) << "written files stay";
    // The message quotes the whole command line with its arguments, and a refused command turns
    // the job's status to 0.
    EXPECT_EQ(log.count("Fail to start post process " + std::string(c.command)), c.refused ? 1 : 0) << c.command;
    EXPECT_EQ(log.count("Start post export true metadata"), 0) << "no metadata file, no metadata command";
  }
}

} // namespace
