#include <QGuiApplication>

#include <memory>

#include "admin_commands.h"
#include "admin_support.h"
#include "common/data_folder.h"
#include "common/platform.h"
#include "print/print_report.h"

int main(int argc, char** argv) {
    // Printing lays out pages with fonts, which takes a GUI application; it needs no screen.
    const bool printing = argc > 1 && qstrcmp(argv[1], "print") == 0;
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        printing ? std::make_unique<QGuiApplication>(argc, argv)
                 : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovilar-admin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVILAR_VERSION));
    // Ctrl-C and a kill end a command at its next safe point, with the database detached.
    ovilar::InstallTerminationHandlers();
    if (!ovilar::SetUpDataFolder(ovilar::BundledTemplatesFolder()))
        return ovilar::admin::Failure;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return ovilar::admin::RunCommand(arguments);
}
