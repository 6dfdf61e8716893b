#pragma once

#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <locale>
#include <sstream>
#include <string>

namespace qz::impl {

/// The statistics text of a per-frame controller, gathered only while the
/// engine's collector is on: "Update <n> animations in <ms>ms(" followed by
/// one entry per object the frame changed and ")".
class qzControllerStatistics {
public:
  explicit qzControllerStatistics(const qzEngineInterface* engine)
      : mOn(engine && engine->getStatCollector() &&
            engine->getStatCollector()->getInfoLevel() != qzStatisticsCollector::LEVEL_OFF) {
    if (!mOn) return;
    mTimer.start();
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
    mTimer.stop();
    text << "Update " << mCount << " animations in " << float(mTimer.elapsedMs()) << "ms" << mEntries.str();
    stats = text.str();
  }

private:
  bool mOn;
  qzEngineStopwatch mTimer;
  int mCount = 0;
  std::ostringstream mEntries;
};

} // namespace qz::impl
