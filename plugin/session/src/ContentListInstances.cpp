// The one definition of the plug-in's content-list action and command
// instances that ContentListInstances.h declares.
#include <LumerisPlugin/ContentListInstances.h>

LUMERIS_ALL_CONTENT_LIST_INSTANCES();
