#include "app/Startup.h"

#include <QtQml/qqmlextensionplugin.h>

// The QML module is linked in statically.
Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

int main(int argc, char** argv)
{
    return quorvantine::app::runApplication(argc, argv);
}
