#pragma once

// A post-export program for the export tests: a shell script that writes
// each argument it gets between brackets, one a line, to a file beside it
// (renamed into place once complete, so a reader never sees half of it).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

namespace tasklibtest {

class ArgumentRecorder {
public:
  /// The script and its record go into `folder`, which must exist.
  explicit ArgumentRecorder(const QString& folder)
      : mProgram(QDir(folder).filePath("record.sh")), mRecord(QDir(folder).filePath("args.txt")) {
    QFile script(mProgram);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                 mRecord.toUtf8() + ".part\"\nmv \"" + mRecord.toUtf8() + ".part\" \"" +
                 mRecord.toUtf8() + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  const QString& program() const { return mProgram; }
  const QString& recordPath() const { return mRecord; }
  /// What the detached program wrote, once it has (empty after 20 s).
  QByteArray recorded() const {
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(mRecord) && waited.elapsed() < 20000) QThread::msleep(10);
    QFile file(mRecord);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  /// Forgets an earlier run.
  void clear() const { QFile::remove(mRecord); }

private:
  QString mProgram;
  QString mRecord;
};

} // namespace tasklibtest
