#pragma once

#include <QCoreApplication>
#include <QString>

namespace ovilar {

// Where the data folder of a run is (settings, Database/, Reports/, Nachrichten/, logs):
// - $OVILAR_HOME when set;
// - else the program's folder when files can be made in it (a portable copy) and it is not an
//   installed program (one with its read-only data beside it in ../share/ovilar: root may
//   write into /usr/bin, but the data of an installed program does not belong there);
// - else the user's data folder, made when missing, with the print templates copied into its
//   Reports/ from the installed data (or the ones built into the program).
struct DataFolderPlaces {
    QString home;              // $OVILAR_HOME, empty when unset
    QString programFolder;     // the folder of the program file
    QString userFolder;        // the user's data folder of the program
    QString sharedFolder;      // the installed read-only data (SharedDataFolder())
    QString bundledTemplates;  // the print templates built into the program (a resource folder)
};

struct DataFolderChoice {
    QString folder;  // absolute and clean; empty when none can be had
    QString error;   // the German reason when `folder` is empty
};

DataFolderChoice ChooseDataFolder(const DataFolderPlaces& places);

// The read-only data of an installed program, relative to the program's folder so that a
// relocated installation finds it too: "<programFolder>/../share/ovilar".
QString SharedDataFolder(const QString& programFolder = QCoreApplication::applicationDirPath());

// Whether a file can really be made in `folder` (a temporary file is created and removed):
// permissions do not tell for root, read-only mounts or immutable folders.
bool FolderWritable(const QString& folder);

// Decides the data folder of this run once, at start-up, from $OVILAR_HOME, the program's
// folder and the user's data folder of the application "ovilar"; ProgramDir() returns it from
// then on. When no data folder can be had, the German reason is shown through the interaction
// port and false returned: the program ends.
bool SetUpDataFolder(const QString& bundledTemplates);

// The folder SetUpDataFolder() decided; empty before it ran.
QString DecidedDataFolder();

}  // namespace ovilar
