#include <QApplication>

#include "app/main_window.h"
#include "common/interaction.h"
#include "common/messagebox_interaction.h"
#include "common/platform.h"
#include "db/settings.h"
#include "db/tdm1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ovilar::QuitOnTermination(app);
    QApplication::setApplicationName(QStringLiteral("Ovilar"));
    QApplication::setApplicationVersion(QStringLiteral(OVILAR_VERSION));

    ovilar::MessageBoxInteraction messageBoxes;
    ovilar::setInteraction(&messageBoxes);
    ovilar::InstallBusyCursor();

    // One program per machine: the embedded database engine opens its files exclusively.
    ovilar::SingleInstanceLock instance;
    if (!instance.tryLock()) {
        ovilar::ShowInfo(QStringLiteral("Das Programm läuft bereits."));
        return 1;
    }
    ovilar::ApplyProcessFormats();

    ovilar::Tdm1 dm;
    ovilar::TdmINI ini;
    ovilar::TfrErgebnismeldung window(dm, ini);
    if (!window.FormCreate() || ovilar::TerminationRequested())
        return 0;
    window.show();
    return app.exec();
}
