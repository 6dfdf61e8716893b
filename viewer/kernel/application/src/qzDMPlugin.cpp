/*
 * Stores a plugin's standard name and GUI name in the base class; the GUI plugin just passes both
 * down to it.
 */
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMPlugin.h>

namespace kal {

qzDMPlugin::qzDMPlugin(const QString& standardName, const QString& guiName)
    : mStdName(standardName), mGuiName(guiName) {}

qzDMPlugin::~qzDMPlugin() = default;

kalGUIPlugin::kalGUIPlugin(const QString& standardName, const QString& guiName)
    : qzDMPlugin(standardName, guiName) {}

kalGUIPlugin::~kalGUIPlugin() = default;

} // namespace kal
