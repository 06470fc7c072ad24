#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/main_window.h"
#include "app/zugang_dialog.h"
#include "common/data_folder.h"
#include "common/interaction.h"
#include "common/messagebox_interaction.h"
#include "common/platform.h"
#include "common/utils.h"
#include "db/settings.h"
#include "db/tdm1.h"
#include "print/print_report.h"

namespace {

void nameApplication() {
    // The user's data folder is named after the application: ~/.local/share/ovilar.
    QCoreApplication::setApplicationName(QStringLiteral("ovilar"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVILAR_VERSION));
}

// "ovilar --version" needs no screen: the version and the data folder the program would use.
int printVersion(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nameApplication();
    if (!ovilar::SetUpDataFolder(ovilar::BundledTemplatesFolder()))
        return 1;
    std::printf("ovilar %s\nDatenordner: %s\n", OVILAR_VERSION,
                qUtf8Printable(QDir::toNativeSeparators(ovilar::ProgramDir())));
    return 0;
}

// "ovilar --help" needs no screen either, and touches no data folder. The manual page is
// written from this text (packaging/man_page.cmake).
int printHelp() {
    std::fputs(
        "Aufruf: ovilar [--help | --version]\n"
        "\n"
        "Ovilar erfasst die Ergebnismeldungen der Rundenwettkämpfe eines\n"
        "Schützenvereins: die Ringe jedes Schützen, von der Ringlesemaschine, von Hand\n"
        "ausgewertet oder getippt, die Prüfungen der Liga, den Druck und das Senden an\n"
        "die Ligaleitung. Ohne Option beginnt es mit der Anmeldung.\n"
        "\n"
        "Optionen:\n"
        "  --help       zeigt diese Hilfe\n"
        "  --version    zeigt die Version und den Datenordner, ohne Fenster\n"
        "\n"
        "Umgebung:\n"
        "  OVILAR_HOME  der Datenordner (Einstellungen, Database/, Reports/,\n"
        "               Nachrichten/); ohne ihn der Ordner des Programms, wenn es\n"
        "               nicht installiert ist und dort Dateien angelegt werden\n"
        "               können, sonst $XDG_DATA_HOME/ovilar (meist\n"
        "               ~/.local/share/ovilar)\n",
        stdout);
    return 0;
}

// One program per machine: the embedded database engine opens its files exclusively.
bool takeInstanceLock(ovilar::SingleInstanceLock& instance) {
    if (instance.tryLock())
        return true;
    ovilar::ShowInfo(QStringLiteral("Das Programm läuft bereits."));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--version") == 0)
        return printVersion(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--help") == 0)
        return printHelp();

    QApplication app(argc, argv);
    ovilar::QuitOnTermination(app);
    nameApplication();
    QApplication::setApplicationDisplayName(QStringLiteral("Ovilar"));

    ovilar::MessageBoxInteraction messageBoxes;
    ovilar::setInteraction(&messageBoxes);
    ovilar::InstallBusyCursor();

    ovilar::SingleInstanceLock instance;
    ovilar::Tdm1 dm;
    std::unique_ptr<ovilar::TdmINI> ini;
    std::unique_ptr<ovilar::TfrErgebnismeldung> window;
    // Everything that may show a message runs inside the event loop: only there does a
    // termination request (SIGTERM at shutdown) end the loops of open dialogs; before it, the
    // request would wait for the user. The login comes before the main window is built, so it
    // shows at once. It closes before the main window shows: that is no last window closed.
    QTimer::singleShot(0, &app, [&] {
        QApplication::setQuitOnLastWindowClosed(false);
        if (!ovilar::SetUpDataFolder(ovilar::BundledTemplatesFolder()) ||
            !takeInstanceLock(instance)) {
            QCoreApplication::exit(1);
            return;
        }
        ovilar::ApplyProcessFormats();
        ini = std::make_unique<ovilar::TdmINI>();
        ovilar::TfrErgebnismeldung::Login login{dm.VereinNr, dm.MannschaftNr, dm.VereinKurzname};
        bool loggedIn = ovilar::ShowZugang(nullptr, dm, login.vereinNr, login.mannschaftNr,
                                           login.kurzname, ini.get());
        if (loggedIn && !ovilar::TerminationRequested()) {
            window = std::make_unique<ovilar::TfrErgebnismeldung>(dm, *ini);
            loggedIn = window->FormCreate(login) && !ovilar::TerminationRequested();
        }
        QApplication::setQuitOnLastWindowClosed(true);
        if (!loggedIn) {
            QCoreApplication::exit(0);
            return;
        }
        window->show();
    });
    return app.exec();
}
