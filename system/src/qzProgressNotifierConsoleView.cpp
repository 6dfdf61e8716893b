/*
 * Draws global progress as a text bar on standard output, redrawing it only when the whole
 * percentage changes.
 */
#include <qzSystem/qzProgressNotifierConsoleView.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace qz {

qzProgressNotifierConsoleView::qzProgressNotifierConsoleView(const bool* externalCancelFlag,
                                                             int width)
    : qzProgressNotifier(externalCancelFlag, nullptr), mWidth(width) {
  // The base constructor's own report cannot reach the override below, so the first bar is drawn
  // here.
  onProgressChanged(getGlobalProgress());
}

qzProgressNotifierConsoleView::qzProgressNotifierConsoleView(
    const qzProgressNotifierConsoleView& other) = default;

qzProgressNotifierConsoleView::~qzProgressNotifierConsoleView() = default;

void qzProgressNotifierConsoleView::onProgressChanged(float globalProgress) {
  // A progress that is not a number draws as nothing done, rather than
  // converting an undefined value to int.
  const double x = std::isnan(globalProgress) ? 0.0 : std::clamp(globalProgress, -1.0f, 2.0f);
  // Rounding down means 100 appears only once progress has reached 1.
  const int percentage = static_cast<int>(std::floor(x * 100.0));
  if (percentage == mLastPercentage) return;
  mLastPercentage = percentage;

  // The carriage return, with no newline at the end, makes each bar overwrite the last.
  std::string bar = "\r[";
  const double filled = std::floor(static_cast<double>(mWidth) * x);
  int count = 0;
  // Width 40 at 0.5 gives 20 marks. The second condition keeps the bar at its width when x is
  // above 1.
  for (; count < filled && count < mWidth; ++count) bar += '=';
  for (; count < mWidth; ++count) bar += ' ';
  bar += "] ";
  bar += std::to_string(percentage);
  bar += "/100  ";
  std::fwrite(bar.data(), 1, bar.size(), stdout);
}

} // namespace qz
