#include <LumerisPlugin/TaskbarProgress.h>

#include "PluginLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace kv::client {

namespace {

/// The desktop's launcher entry of the application, updated by a signal on
/// the session bus. The entry has no busy animation: the indeterminate state
/// hides the bar, as no progress does; the error state asks for attention.
class LauncherEntryBackend : public TaskbarProgress::Backend {
public:
  explicit LauncherEntryBackend(QString applicationUri) : mApplicationUri(std::move(applicationUri)) {}

  void setState(TaskbarProgress::State state) override {
    send({{QStringLiteral("progress-visible"), false},
          {QStringLiteral("urgent"), state == TaskbarProgress::State::Error}});
  }

  void setValue(std::uint64_t value, std::uint64_t total) override {
    send({{QStringLiteral("progress"), double(value) / double(total)},
          {QStringLiteral("progress-visible"), true},
          {QStringLiteral("urgent"), false}});
  }

private:
  void send(const QVariantMap& properties) {
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/lumeris/taskbar"),
                                                      QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                      QStringLiteral("Update"));
    message << mApplicationUri << properties;
    QDBusConnection::sessionBus().send(message);
  }

  QString mApplicationUri;
};

/// Where the desktop offers no launcher entry: states and values are
/// dropped; the reason was logged once, at creation.
class NoTaskbarBackend : public TaskbarProgress::Backend {
public:
  void setState(TaskbarProgress::State) override {}
  void setValue(std::uint64_t, std::uint64_t) override {}
};

} // namespace

struct TaskbarProgress::Record {
  std::unique_ptr<Backend> taskbar;
  QWidget* window = nullptr;
  std::uint64_t lastValue = 0;
  bool active = false;

  bool canShow() const { return window && taskbar; }
  void show(State state) {
    if (!canShow()) return;
    taskbar->setState(state);
    lastValue = Total + 1;
  }
};

std::unique_ptr<TaskbarProgress::Backend> TaskbarProgress::createDesktopBackend() {
  const QString desktopFile = QGuiApplication::desktopFileName();
  if (desktopFile.isEmpty()) {
    pluginlog::Line(qz::INFO) << "No task bar progress: the application names no desktop file";
    return std::make_unique<NoTaskbarBackend>();
  }
  if (!QDBusConnection::sessionBus().isConnected()) {
    pluginlog::Line(qz::INFO) << "No task bar progress: no session bus ("
                              << QDBusConnection::sessionBus().lastError().message().toStdString() << ")";
    return std::make_unique<NoTaskbarBackend>();
  }
  const QString uri = QStringLiteral("application://") + desktopFile +
                      (desktopFile.endsWith(QLatin1String(".desktop")) ? QString() : QStringLiteral(".desktop"));
  return std::make_unique<LauncherEntryBackend>(uri);
}

TaskbarProgress::TaskbarProgress(QWidget* window, std::unique_ptr<Backend> backend)
    : mRecord(std::make_unique<Record>()) {
  mRecord->window = window;
  mRecord->taskbar = backend ? std::move(backend) : createDesktopBackend();
}

TaskbarProgress::~TaskbarProgress() {
  // A window that goes while busy leaves no bar behind on the desktop.
  if (mRecord->active) mRecord->show(State::NoProgress);
}

void TaskbarProgress::start() {
  mRecord->show(State::Indeterminate);
  mRecord->active = true;
}

void TaskbarProgress::stop() {
  mRecord->show(State::NoProgress);
  mRecord->active = false;
}

void TaskbarProgress::setError() {
  mRecord->show(State::Error);
  mRecord->active = false;
}

void TaskbarProgress::setProgress(float fraction) {
  if (!mRecord->canShow() || !mRecord->active) return;
  // NaN has no value to show: like a negative fraction, it means busy
  // without a known share done.
  if (std::isnan(fraction) || fraction < 0.0f) {
    mRecord->show(State::Indeterminate);
    return;
  }
  // Limited before the conversion: a fraction whose product does not fit
  // the integer (infinity among them) is the whole bar.
  const float scaled = std::min(float(Total) * fraction, float(Total));
  const auto value = static_cast<std::uint64_t>(scaled);
  if (value == mRecord->lastValue) return;
  mRecord->lastValue = value;
  mRecord->taskbar->setValue(value, Total);
}

bool TaskbarProgress::isActive() const { return mRecord->active; }

} // namespace kv::client
