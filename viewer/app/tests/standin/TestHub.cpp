// Stands in for the hub in the viewer's tests: creates the splash block,
// starts the viewer's host program with the block's key, and reports to a
// file what it sees ("pid <viewer pid>", "progress <value> <ms>", "exit
// <code>").
//   KalViewerTestHub <host> <report> hand-over|die
// hand-over: writes state 1 and the hand-over data at once, waits for the
// viewer and reports its exit code. die: ends (code 0) without waiting once
// the viewer's progress reaches its engine stage, leaving the viewer alone.
#include <SplashShared/SplashSharedMemory.h>

#include <qzSystem/qzProcess.h>

#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <QVariantList>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <host> <report> hand-over|die\n", argv[0]);
    return 2;
  }
  const QString key = QUuid::createUuid().toString();
  SplashSharedMemory block(key);
  if (!block.isValid()) return 3;
  const bool handOver = std::string(argv[3]) == "hand-over";
  QFile report(QString::fromLocal8Bit(argv[2]));
  if (!report.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return 4;
  const auto line = [&](const QByteArray& text) { report.write(text + '\n'); };

  QElapsedTimer clock;
  clock.start();
  qz::qzProcess viewer;
  if (!viewer.startProcess(argv[1], {key.toStdString()}, false, qz::qzProcess::Inherit)) return 5;
  line("pid " + QByteArray::number(static_cast<qlonglong>(viewer.getPid())));
  if (handOver) {
    block.setUserData(QVariantList{QStringLiteral("{\"session\":\"standin\"}")});
    block.setState(1);
  }
  float last = -1.0f;
  while (!viewer.waitForFinished(0)) {
    const float progress = block.progress();
    if (progress != last) {
      line("progress " + QByteArray::number(progress, 'g', 6) + ' ' + QByteArray::number(clock.elapsed()));
      last = progress;
    }
    if (!handOver && progress >= 0.65f) {
      ::shm_unlink(SplashSharedMemory::ObjectName(key).constData());
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  line("exit " + QByteArray::number(viewer.exitCode()));
  return 0;
}
