#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QObject>
#include <QString>

namespace kal {

class qzDMIApplication;

/// The base of the named metadata engines that the application keeps in its
/// registry (qzDMIApplication::registerMetadataEngine, matched without regard
/// to letter case). The application is not owned; an engine is not
/// unregistered when destroyed, so its owner unregisters it first. GUI thread.
class KALKERNEL_EXPORT kalMetadataEngine : public QObject {
public:
  kalMetadataEngine(const QString& name, qzDMIApplication* application, QObject* parent = nullptr);
  ~kalMetadataEngine() override;

  const QString& getMetadataEngineName() const { return mName; }
  qzDMIApplication* getApplication() const { return mApplication; }

protected:
  qzDMIApplication* mApplication;

private:
  const QString mName;
};

} // namespace kal
