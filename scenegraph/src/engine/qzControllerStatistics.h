#pragma once

#include <qzSceneGraph/qzEngineInterface.h>

#include <chrono>
#include <locale>
#include <sstream>
#include <string>

namespace qz::impl {

/// The engine's time in milliseconds, for the animation and billboard
/// controllers.
inline double engineNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/// The statistics text of a per-frame controller, gathered only while the
/// engine's collector is on: "Update <n> animations in <ms>ms(" followed by
/// one entry per object the frame changed and ")".
class qzControllerStatistics {
public:
  explicit qzControllerStatistics(const qzEngineInterface* engine)
      : mOn(engine && engine->getStatCollector() && int(engine->getStatCollector()->getInfoLevel()) != 0) {
    if (!mOn) return;
    mStart = engineNowMs();
    mEntries.imbue(std::locale::classic());
    mEntries << "(";
  }

  bool isOn() const { return mOn; }
  /// `name` then `tail` (which closes the entry with ",").
  template <class... Tail> void add(const std::string& name, const Tail&... tail) {
    if (!mOn) return;
    mEntries << name;
    (mEntries << ... << tail);
    ++mCount;
  }
  /// Leaves `stats` as it was when the collector is off.
  void finish(std::string& stats) {
    if (!mOn) return;
    mEntries << ")";
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Update " << mCount << " animations in " << float(engineNowMs() - mStart) << "ms" << mEntries.str();
    stats = text.str();
  }

private:
  bool mOn;
  double mStart = 0.0;
  int mCount = 0;
  std::ostringstream mEntries;
};

} // namespace qz::impl
