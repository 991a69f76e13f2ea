// The application's own start-up, with the start-up probe: the startup page, no power bank.
#include "StartupProbe.h"
#include "app/Startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorvantinePlugin)

int main(int argc, char** argv)
{
    return quorvantine::app::runApplication(argc, argv);
}
