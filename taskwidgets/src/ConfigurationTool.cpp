/*
 * Builds a tool panel whose header holds a title and one edit button, and passes a click on that
 * button to the GUI services' configuration selector. The form struct creates the widgets and
 * keeps pointers to them; the tool owns the form and hands out its frame as the header.
 */
#include <LumerisWidgets/ConfigurationTool.h>

#include "PanelForm.h"

#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QCoreApplication>
#include <QVBoxLayout>

namespace kv::client::impl {

struct ConfigurationToolForm {
  QWidget* toolsFrame = nullptr;
  QPushButton* editButton = nullptr;

  void setupUi(QWidget* tool) {
    const auto tr = [](const char* text) {
      return QCoreApplication::translate("ConfigurationTool", text);
    };
    tool->setObjectName(QStringLiteral("ConfigurationTool"));
    tool->resize(623, 47);
    tool->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tool->setStyleSheet(QString());
    auto* layout = MakeLayout<QVBoxLayout>(tool, "verticalLayout", 0, 0);
    // Comes before the button, which is placed in toolsFrame; that pointer is null until this
    // call.
    QHBoxLayout* header = MakeToolHeader(tool, toolsFrame, tr("Configuration"));
    editButton = AddIconButton(toolsFrame, header, "editButton", ":/icons/icons/edit.png",
                               tr("Edit authorized configuration"));
    layout->addWidget(toolsFrame);
  }
};

} // namespace kv::client::impl

namespace kv::client {

ConfigurationTool::ConfigurationTool(ServicesInterface* services, const QString& internalName,
                                     const QString& name, QWidget* parent, Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      mUi(std::make_unique<impl::ConfigurationToolForm>()), mServices(services) {
  mUi->setupUi(this);
  // Needs the finished form: on_editButton_clicked is matched to the child whose object name is
  // editButton.
  QMetaObject::connectSlotsByName(this);
}

// Defaulted here, where the form type is complete, as unique_ptr needs for deleting it.
ConfigurationTool::~ConfigurationTool() = default;

QWidget* ConfigurationTool::getHeader() { return mUi->toolsFrame; }

void ConfigurationTool::on_editButton_clicked() {
  if (mServices && mServices->mGuiServices)
    mServices->mGuiServices->execConfigurationSelector(mApplicableConfId);
}

} // namespace kv::client
