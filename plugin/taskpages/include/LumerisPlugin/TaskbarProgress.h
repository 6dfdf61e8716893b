#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <memory>

class QWidget;

namespace kv::client {

/// Mirrors the plug-in's busy state and progress on the window's button in
/// the desktop's task bar: an indeterminate state while busy, a bar while a
/// fraction is reported, an error state, or nothing. Progress is shown only
/// between `start` and `stop` or `setError`. A handle to a private record;
/// the window is not owned and must outlive the indicator. GUI thread only
/// (the thread that created it).
class LUMERISPLUGIN_EXPORT TaskbarProgress {
public:
  /// What the task bar button shows besides a value.
  enum class State { NoProgress = 0, Indeterminate = 1, Error = 4 };

  /// Where the states and values go. The indicator owns its backend and
  /// calls it from its own thread only.
  class Backend {
  public:
    virtual ~Backend() = default;
    virtual void setState(State state) = 0;
    /// `value` of `total`, value never above total.
    virtual void setValue(std::uint64_t value, std::uint64_t total) = 0;
  };

  /// The scale of every value sent.
  static constexpr std::uint64_t Total = 4096;

  /// The desktop's backend: the launcher entry's update signal on the
  /// session bus for the application's desktop file; without a bus or a
  /// desktop file name, a logged no-op.
  static std::unique_ptr<Backend> createDesktopBackend();

  /// For `window` (null: every operation only updates the active flag),
  /// with `backend` (null: the desktop's).
  explicit TaskbarProgress(QWidget* window, std::unique_ptr<Backend> backend = nullptr);
  /// While active, shows no progress before it goes.
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  /// Busy: the indeterminate state; progress values are shown from now on.
  void start();
  /// No progress; values are ignored until the next `start`.
  void stop();
  /// The error state; values are ignored until the next `start`.
  void setError();
  /// While active: a fraction in [0, 1] shows Total x fraction (above 1 is
  /// the whole bar), sent only when it differs from the last value sent; a
  /// negative fraction or NaN shows the indeterminate state and stays
  /// active. Ignored while inactive.
  void setProgress(float fraction);

  bool isActive() const;

private:
  struct Record;
  std::unique_ptr<Record> mRecord;
};

} // namespace kv::client
