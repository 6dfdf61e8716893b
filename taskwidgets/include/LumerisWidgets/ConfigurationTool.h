#pragma once

#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QByteArray>

#include <memory>

namespace kv::client {

namespace impl {
struct ConfigurationToolForm;
}
struct ServicesInterface;

/// A header-only tool: the title "Configuration" and a button that opens
/// the plug-in's configuration selector, through the GUI services, on the
/// applicable configuration last given. It writes nothing itself. Having no
/// content part, it is laid out directly by its owner. The services bundle
/// is not owned. GUI thread only.
class LUMERISWIDGETS_EXPORT ConfigurationTool : public GenericTools {
  Q_OBJECT
public:
  ConfigurationTool(ServicesInterface* services, const QString& internalName, const QString& name,
                    QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ConfigurationTool() override;

  QWidget* getHeader() override;
  /// Null: the tool is a header only.
  QWidget* getContent() override { return nullptr; }

  void setApplicableConfId(const QByteArray& id) { mApplicableConfId = id; }

protected slots:
  void on_editButton_clicked();

private:
  std::unique_ptr<impl::ConfigurationToolForm> mUi;
  ServicesInterface* mServices;
  QByteArray mApplicableConfId;
};

} // namespace kv::client
