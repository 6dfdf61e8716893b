#pragma once

#include <KalViewer/KalViewerExport.h>

#include <QTimer>
#include <QWidget>

namespace qz {

/// A widget base that turns a burst of scroll notifications into one update:
/// each notification pushes the update 10 ms further, and the derived widget
/// applies the scroll in scrollUpdate once the burst is over.
class KALVIEWER_EXPORT qzScrollInterface : public QWidget {
  Q_OBJECT
public:
  explicit qzScrollInterface(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~qzScrollInterface() override;

public slots:
  void onScroll(int pValue);
  void updateNow();

protected:
  virtual void scrollUpdate() = 0;

private:
  QTimer mTimer;
};

} // namespace qz
