#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QSignalMapper;

namespace kv::client {

class GenericTools;

namespace impl {
struct ToolsContainerForm;
}

/// A vertical, scrollable stack of tool panels, in registration order, each
/// found again by its internal name. A registered tool is shown inside the
/// container's frame (which becomes its parent) but stays its owner's: the
/// container never deletes a tool, and one still registered when the
/// container goes is unregistered (made parentless) first. GUI thread only.
class LUMERISWIDGETS_EXPORT ToolsContainer : public QWidget {
  Q_OBJECT
public:
  explicit ToolsContainer(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ToolsContainer() override;

  /// Appends the tool below those registered before; false, nothing
  /// changed, when one of that internal name is registered.
  bool registerTools(GenericTools* tool);
  /// Takes the tool out and makes it parentless; false when not registered.
  bool unregisterTools(GenericTools* tool);
  bool unregisterTools(const QString& internalName);
  /// Null when no registered tool has that internal name.
  GenericTools* getToolsWidget(const QString& internalName) const;
  /// The registered tools, top to bottom.
  const std::vector<GenericTools*>& getTools() const { return mTools; }
  /// Always empty: no tool is singled out.
  QString getActiveToolsName() const;

public slots:
  /// Does nothing; the tool buttons' mapper is connected to it.
  void setActiveTools(const QString& name);

private:
  std::unique_ptr<impl::ToolsContainerForm> mUi;
  std::vector<GenericTools*> mTools;
  QSignalMapper* mSignalMapper;
};

} // namespace kv::client
