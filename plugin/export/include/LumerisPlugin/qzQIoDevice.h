#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QIODevice>

namespace qz {
class qzIoDevice;
}

/// Lets Qt's writers write into one of the system's byte devices: a
/// sequential, write-only QIODevice over a borrowed qz::qzIoDevice that must
/// outlive it. A write that the device refuses or shortens returns -1, which
/// the Qt writers report as their own error. Reading always fails. Used on
/// one thread at a time.
class LUMERISPLUGIN_EXPORT qzQIoDevice : public QIODevice {
  Q_OBJECT
public:
  explicit qzQIoDevice(qz::qzIoDevice* device);
  ~qzQIoDevice() override;

  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 readLineData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 size) override;

private:
  qz::qzIoDevice* mDevice;
};
