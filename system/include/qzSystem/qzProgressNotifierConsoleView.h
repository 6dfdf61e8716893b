#pragma once

#include <qzSystem/qzProgressNotifier.h>

namespace qz {

/// A notifier that draws its progress as a text bar on standard output,
/// "\r[=====     ] 50/100  ", redrawn in place whenever the whole percentage
/// changes. Same threading rules as qzProgressNotifier.
class QZSYSTEM_EXPORT qzProgressNotifierConsoleView : public qzProgressNotifier {
public:
  qzProgressNotifierConsoleView(const bool* externalCancelFlag, int width);
  qzProgressNotifierConsoleView(const qzProgressNotifierConsoleView& other);
  ~qzProgressNotifierConsoleView() override;

protected:
  void onProgressChanged(float globalProgress) override;

private:
  int mWidth;
  int mLastPercentage = -1;
};

} // namespace qz
