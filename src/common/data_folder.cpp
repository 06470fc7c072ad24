/*
 * Settles at start-up where the run's data lives and keeps the result in one file-wide variable.
 * SetUpDataFolder() collects the candidate places, ChooseDataFolder() returns either a folder or a
 * German reason, and DecidedDataFolder() hands the folder out afterwards, so set-up has to run
 * first. The choice touches the disk: it probes folders with a temporary file, and only the user's
 * folder is created and given templates.
 */
#include "data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "common/interaction.h"

namespace ovilar {

namespace {

const QString kApplication = QStringLiteral("ovilar");

QString decidedFolder;

QString cleanAbsolute(const QString& folder) {
    // A relative path is resolved against the current folder now, so a later change of that folder
    // does not move the data: "../data/" seen from /home/u/app becomes /home/u/data.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The templates of a new data folder come from the installed data when there is one, else
// from the program itself.
QString templatesSource(const DataFolderPlaces& places) {
    const QString installed = places.sharedFolder + QStringLiteral("/Reports");
    // Without the empty check, an empty shared folder would make this look at "/Reports" in the
    // root.
    return !places.sharedFolder.isEmpty() && QFileInfo(installed).isDir() ? installed
                                                                          : places.bundledTemplates;
}

// Copies the templates the data folder lacks; a template the user changed stays as it is.
QString copyMissingTemplates(const QString& source, const QString& reports) {
    if (!QDir().mkpath(reports))
        return QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
            .arg(QDir::toNativeSeparators(reports));
    const QDir from(source);
    // A missing source lists nothing, which counts as success and leaves the folder without
    // templates.
    for (const QString& name : from.entryList({QStringLiteral("*.fr3")}, QDir::Files)) {
        const QString target = reports + QLatin1Char('/') + name;
        if (QFileInfo::exists(target))
            continue;
        // The first failure ends the copying; templates already copied stay and are skipped on the
        // next start.
        if (!QFile::copy(from.filePath(name), target))
            return QStringLiteral("Die Druckvorlage %1 kann nicht nach %2 kopiert werden.")
                .arg(name, QDir::toNativeSeparators(reports));
        // Copies of read-only data are read-only too; the user edits the templates.
        QFile::setPermissions(
            target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return {};
}

bool installedProgram(const DataFolderPlaces& places) {
    return !places.sharedFolder.isEmpty() && QFileInfo(places.sharedFolder).isDir();
}

QString userDataFolder() {
    // ovilar-admin shares the program's folder, so the location is asked under its name.
    const QString own = QCoreApplication::applicationName();
    // Qt builds the location from this process-wide name, so it is set just before the query and
    // restored right after.
    QCoreApplication::setApplicationName(kApplication);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setApplicationName(own);
    return folder;
}

}  // namespace

DataFolderChoice ChooseDataFolder(const DataFolderPlaces& places) {
    if (!places.home.isEmpty())
        return {cleanAbsolute(places.home), {}};
    // The installed test comes first, so an installed program's folder is not even probed.
    if (!installedProgram(places) && FolderWritable(places.programFolder))
        return {cleanAbsolute(places.programFolder), {}};

    // An empty path would otherwise resolve to the current folder.
    if (places.userFolder.isEmpty())
        return {{},
                QStringLiteral("Für das Programm gibt es keinen Datenordner: das Heimatverzeichnis "
                               "des Benutzers ist unbekannt.")};
    const QString folder = cleanAbsolute(places.userFolder);
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QDir().mkpath(folder))
        return {{},
                QStringLiteral("Der Datenordner %1 kann nicht angelegt werden. Das Programm wird "
                               "beendet.")
                    .arg(shown)};
    // mkpath() also succeeds for a folder that already exists, writable or not.
    if (!FolderWritable(folder))
        return {{},
                QStringLiteral("Im Datenordner %1 können keine Dateien angelegt werden. Das "
                               "Programm wird beendet.")
                    .arg(shown)};
    // Runs on every start that uses this folder, so a deleted template comes back.
    const QString error =
        copyMissingTemplates(templatesSource(places), folder + QStringLiteral("/Reports"));
    if (!error.isEmpty())
        return {{}, error + QStringLiteral(" Das Programm wird beendet.")};
    return {folder, {}};
}

QString SharedDataFolder(const QString& programFolder) {
    // Worked out on the text alone: "/usr/bin" gives "/usr/share/ovilar".
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/") + kApplication);
}

bool FolderWritable(const QString& folder) {
    // The file is removed when the probe goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.ovilar-probe-XXXXXX"));
    return probe.open();
}

bool SetUpDataFolder(const QString& bundledTemplates) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The values fill DataFolderPlaces by position; all are strings, so a swapped pair would still
    // compile.
    const DataFolderChoice choice =
        ChooseDataFolder({qEnvironmentVariable("OVILAR_HOME"), programFolder, userDataFolder(),
                          SharedDataFolder(programFolder), bundledTemplates});
    decidedFolder = choice.folder;
    if (choice.folder.isEmpty())
        interaction().showError(choice.error);
    return !choice.folder.isEmpty();
}

QString DecidedDataFolder() {
    return decidedFolder;
}

}  // namespace ovilar
