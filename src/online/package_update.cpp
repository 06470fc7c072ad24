/*
 * Fetches the offered update packages by FTP and installs them one after the other. PackageUpdate
 * goes round in a loop: fetchNext checks a package's name and size and starts the transfer,
 * fetched takes the result, install unpacks it and calls fetchNext again. A program package needs
 * a second transfer for its signature, and a filled package_ is what marks that one. The loop ends
 * in fail() or at the end of the list; both clear busy_, delete the staging folder and emit
 * finished.
 */
#include "package_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/data_folder.h"
#include "common/interaction.h"
#include "common/utils.h"
#include "db/settings.h"
#include "db/tdm1.h"
#include "online/update_signature.h"

namespace ovilar {

namespace {

// What a download may hold: a package at most what its contents may inflate to, a signature one
// short line.
constexpr qint64 kMaxPackageBytes = UnzipLimits{}.maxTotalBytes;
constexpr qint64 kMaxSignatureBytes = 1024;

}  // namespace

// Needs the application object with its version already set, because fetchNext compares package
// names with this version.
ProgramFile RunningProgramFile() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return {program.absolutePath(), program.fileName(), QCoreApplication::applicationVersion()};
}

FtpServer ProgramUpdateFtpServer(const TdmINI& ini) {
    // Filled by position, so the order must follow the fields of FtpServer. A port of 0 or below
    // becomes 21, and plain text is allowed only by the exact value 1.
    return {ini.UpdateFtpHost,
            ini.UpdateFtpPort > 0 ? ini.UpdateFtpPort : 21,
            ini.UpdateFtpUser,
            ini.UpdateFtpPasswort,
            true,
            ini.UpdateFtpZertifikat,
            ini.UpdateFtpKlartext == 1};
}

// The unpacker gets moveProgramAside as a callback, which sees the entry list and answers with an
// empty string or the reason to refuse. For a program /x/prog the running file is kept as /x/prog_
// until the end decides which of the two holds the name.
UnzipResult ExtractUpdatePackage(const QString& archive, const ProgramFile& program) {
    const QString programPath = program.folder + QLatin1Char('/') + program.name;
    const QString oldProgram = programPath + QLatin1Char('_');
    bool moved = false;
    // Read before anything moves; afterwards this path is empty or belongs to the new file.
    const QFileDevice::Permissions permissions = QFile::permissions(programPath);
    const auto moveProgramAside = [&](const QList<UnzippedEntry>& entries) -> QString {
        for (const UnzippedEntry& entry : entries) {
            // Only a file entry with exactly the program's name, case included, causes the move. A
            // second entry of that name is skipped, since after the rename nothing exists at
            // programPath.
            if (entry.folder || entry.name != program.name || !QFile::exists(programPath))
                continue;
            // QFile::rename does not overwrite, so a file left from an earlier update has to go
            // first.
            if (QFile::exists(oldProgram) && !QFile::remove(oldProgram))
                return QStringLiteral("Die alte Programmdatei %1 kann nicht gelöscht werden.")
                    .arg(oldProgram);
            if (!QFile::rename(programPath, oldProgram))
                return QStringLiteral("Die Programmdatei %1 kann nicht umbenannt werden.")
                    .arg(programPath);
            moved = true;
        }
        return {};
    };
    UnzipResult result = SafeUnzipWhileTheWindowsRun(archive, program.folder, {}, moveProgramAside);
    if (moved && result.ok && !QFile::setPermissions(programPath, permissions)) {
        result.ok = false;
        result.error = QStringLiteral(
                           "Die neue Programmdatei %1 kann nicht ausführbar gemacht "
                           "werden; das bisherige Programm bleibt.")
                           .arg(programPath);
        // Clears the name so that the next step can give it back to the running file.
        QFile::remove(programPath);
    }
    // Covers each failure after the move: when no new file stands at the program's path, the old
    // one returns to it.
    if (moved && !QFile::exists(programPath))
        QFile::rename(oldProgram, programPath);
    // The archive goes after success and failure alike, so the caller must not use it again.
    QFile::remove(archive);
    return result;
}

PassDataPackageResult ApplyPassDataPackage(Tdm1& dm, const QString& archive,
                                           const PassDataProgress& progress) {
    PassDataPackageResult result;
    const QString name = QFileInfo(archive).fileName();
    const std::optional<int> package = PassDataPackageNumber(name);
    // Both must hold: a package number in the name and the ending .zip, in any letter case.
    if (!package || !name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        result.error =
            QStringLiteral("„%1“ ist kein Passdatenpaket (erwartet wird DAT.n.zip).").arg(name);
        return result;
    }
    // Unpacked where nothing else lives, so no entry can stand in for a program, a setting or
    // a season file.
    const QTemporaryDir staging;
    if (!staging.isValid()) {
        result.error = QStringLiteral("Für das Passdatenpaket lässt sich kein Ordner anlegen: %1")
                           .arg(staging.errorString());
        return result;
    }
    // The entries' paths point into the staging folder, which is deleted on return, so everything
    // has to be applied before this function ends.
    const UnzipResult unzipped = SafeUnzipWhileTheWindowsRun(archive, staging.path());
    if (!unzipped.ok) {
        result.error = unzipped.error;
        return result;
    }
    QList<UnzippedEntry> passFiles;
    // Sorts the files by the package's own number: in DAT.7.zip an entry that belongs to package 8
    // ends up in ignored. Folder entries are dropped without mention.
    for (const UnzippedEntry& entry : unzipped.entries) {
        if (!entry.folder && IsPassDataEntry(entry.name, *package))
            passFiles.append(entry);
        else if (!entry.folder)
            result.ignored.append(entry.name);
    }
    // Shown before the check for an empty list, so the user learns of the foreign entries even
    // when nothing is applied.
    if (!result.ignored.isEmpty())
        ShowInfo(QStringLiteral("Das Passdatenpaket %1 enthält Einträge, die keine Passdaten "
                                "dieses Pakets sind; sie wurden nicht übernommen:\r\n%2")
                     .arg(name, result.ignored.join(QStringLiteral("\r\n"))));
    if (passFiles.isEmpty()) {
        result.error = QStringLiteral(
                           "Das Passdatenpaket %1 enthält keine Passdatendatei "
                           "DAT.%2…; es wurde nichts geändert.")
                           .arg(name)
                           .arg(*package);
        return result;
    }
    // Files applied before a failure stay in the result. If the second of three fails, applied
    // holds one entry, error is set and the third is not touched.
    for (const UnzippedEntry& entry : std::as_const(passFiles)) {
        PassDataResult applied = ApplyPassData(dm, entry.path, progress);
        if (applied.outcome == PassDataResult::Outcome::Failed) {
            result.error = applied.error;
            return result;
        }
        result.applied.append(std::move(applied));
    }
    return result;
}

PackageUpdate::PackageUpdate(Tdm1& dm, FtpServer server, QString ftpFolder, QObject* parent)
    : PackageUpdate(Mode::PassData, &dm, std::move(server), std::move(ftpFolder), parent) {}

// The delegated constructor gets a null dm, so in Program mode nothing may dereference dm_.
// program_ and publicKey_ are filled in the body, in time because no transfer begins before
// start().
PackageUpdate::PackageUpdate(ProgramFile program, QByteArray publicKey, FtpServer server,
                             QString ftpFolder, QObject* parent)
    : PackageUpdate(Mode::Program, nullptr, std::move(server), std::move(ftpFolder), parent) {
    program_ = std::move(program);
    publicKey_ = std::move(publicKey);
}

PackageUpdate::PackageUpdate(Mode mode, Tdm1* dm, FtpServer server, QString ftpFolder,
                             QObject* parent)
    : QObject(parent),
      mode_(mode),
      dm_(dm),
      ftpFolder_(std::move(ftpFolder)),
      ftp_(std::move(server)) {
    connect(&ftp_, &FtpDownload::sizeKnown, this, &PackageUpdate::sizeKnown);
    // While a signature is fetched package_ is set, and the maximum is then -1 unless the server
    // names a size.
    connect(&ftp_, &FtpDownload::progress, this, [this](qint64 bytes, qint64 total) {
        // The lookup's size stands for the package; a signature's is not known before.
        const qint64 expected = package_.isEmpty() ? files_.value(next_ - 1).size : -1;
        emit transferProgress(bytes, total > 0 ? total : expected);
    });
    connect(&ftp_, &FtpDownload::finished, this, &PackageUpdate::fetched);
}

QString ProgramUpdateRefusal(const ProgramFile& program) {
    // An installed program (its data in ../share/ovilar) belongs to the package manager, also
    // when root could write into its folder.
    if (!FolderWritable(program.folder) || QFileInfo(SharedDataFolder(program.folder)).isDir())
        return QStringLiteral(
            "Das Programm ist über die Paketverwaltung des Systems installiert und wird auch "
            "über sie aktualisiert.\r\nHier wird nichts geändert.");
    return {};
}

QString PackageUpdate::refusal() const {
    return mode_ == Mode::Program ? ProgramUpdateRefusal(program_) : QString();
}

// Created on first use and shared by the transfers of one run, so a package and its signature lie
// side by side. Resetting staging_ deletes the folder with its contents.
QString PackageUpdate::stagingFolder() {
    // Downloads land where nothing else lives: the server's names never reach the program or
    // the data folder, and whatever is left of a refused or cancelled download goes with it.
    if (!staging_ || !staging_->isValid())
        staging_ = std::make_unique<QTemporaryDir>();
    return staging_->path();
}

// A call while busy is ignored without a signal. finished can be emitted before start() returns,
// for a refusal, an empty list or a first file that is rejected, so connect to it beforehand.
void PackageUpdate::start(const QList<UpdateFile>& files) {
    if (busy_)
        return;
    if (const QString refused = refusal(); !refused.isEmpty()) {
        emit finished(refused);
        return;
    }
    busy_ = true;
    cancelled_ = false;
    files_ = files;
    next_ = 0;
    fetchNext();
}

void PackageUpdate::cancel() {
    if (!busy_)
        return;
    // The flag serves the applying of pass data, which asks for it through progress.cancelled; a
    // running transfer is ended by ftp_.cancel() and reports back through fetched(). busy_ stays
    // set until then.
    cancelled_ = true;
    ftp_.cancel();
}

void PackageUpdate::fetchNext() {
    if (next_ >= files_.size()) {
        // The state is reset before the signal, so a slot on finished may call start() again.
        busy_ = false;
        staging_.reset();
        emit finished(QString());
        return;
    }
    // next_ moves past the file here, which is why fetched() and the progress handler look it up
    // at next_ - 1. Names such as "../a.zip", "a\b.zip" or ".a.zip" end the run.
    const UpdateFile& file = files_[next_++];
    // A package may only land in the target folder under its own bare name.
    if (file.name.isEmpty() || file.name.contains(QLatin1Char('/')) ||
        file.name.contains(QLatin1Char('\\')) || file.name.startsWith(QLatin1Char('.'))) {
        fail(QStringLiteral("Der Server bietet eine Datei mit ungültigem Namen an: %1")
                 .arg(file.name));
        return;
    }
    // The program update the server may offer is the package for the running version, which
    // its signature names: an older signed package is no update for this one.
    if (mode_ == Mode::Program && file.name != program_.version + QStringLiteral(".zip")) {
        fail(QStringLiteral("Der Server bietet das Programmupdate %1 an; für diese Version "
                            "(%2) ist es nicht bestimmt. Es wird nichts geladen.")
                 .arg(file.name, program_.version));
        return;
    }
    // The pass data the server may offer is the package of the season's data version.
    if (mode_ == Mode::PassData) {
        // Asked anew for each package. With data version 12 the name must be DAT.12.zip, in any
        // letter case.
        const QString expected = QStringLiteral("DAT.%1.zip").arg(dm_->GetDatenVersion());
        if (file.name.compare(expected, Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("Der Server bietet das Passdatenpaket %1 an, erwartet wird %2; "
                                "es wird nichts geladen.")
                     .arg(file.name, expected));
            return;
        }
    }
    // Tests the size the lookup announced; the same limit also goes to the download. A package of
    // exactly the limit is accepted.
    if (file.size > kMaxPackageBytes) {
        fail(QStringLiteral("Das Paket %1 ist mit %2 Bytes größer als die erlaubten %3 Bytes; "
                            "es wird nichts geladen.")
                 .arg(file.name, QString::number(file.size), QString::number(kMaxPackageBytes)));
        return;
    }
    // Marks the coming transfer as a package. Left filled from the previous round, it would make
    // fetched() take the next package for a signature.
    package_.clear();
    ftp_.download(ftpFolder_, file.name, stagingFolder(), file.size, kMaxPackageBytes);
}

// Runs after every transfer, of a package or of a signature; package_ tells which one it was.
void PackageUpdate::fetched(const FtpOutcome& outcome) {
    if (outcome.ok)
        emit transferComplete();
    const QString name = files_.value(next_ - 1).name;
    const bool signature = !package_.isEmpty();
    if (!outcome.ok) {
        if (signature)
            QFile::remove(package_);
        // Tested before the signature case, so a cancelled signature transfer is not reported as a
        // missing signature.
        if (outcome.cancelled)
            fail(QStringLiteral("Die Übertragung wurde abgebrochen."));
        else if (signature)
            fail(QStringLiteral("Zum Update %1 fehlt die Unterschrift der Ligaleitung (%2); es "
                                "wird nicht installiert.")
                     .arg(name, outcome.error));
        else
            fail(outcome.error);
        return;
    }
    if (mode_ == Mode::Program && !signature) {
        // Set before the second download starts, so that its result comes back here as the
        // signature. The size is passed as -1 because the lookup does not give one for it.
        package_ = outcome.path;
        ftp_.download(ftpFolder_, UpdateSignatureName(name), stagingFolder(), -1,
                      kMaxSignatureBytes);
        return;
    }
    if (!signature) {
        install(outcome.path);
        return;
    }
    QFile file(outcome.path);
    // A file that cannot be opened gives an empty text, which goes through the same check as any
    // other signature.
    const QByteArray signatureText =
        file.open(QIODevice::ReadOnly) ? file.read(kMaxSignatureBytes) : QByteArray();
    file.close();
    QFile::remove(outcome.path);
    // The check gets the package's name as well as its content. Nothing is unpacked before it
    // returns an empty string.
    if (const QString refused = VerifyUpdatePackage(publicKey_, package_, name, signatureText);
        !refused.isEmpty()) {
        QFile::remove(package_);
        fail(refused);
        return;
    }
    install(package_);
}

void PackageUpdate::install(const QString& package) {
    if (mode_ == Mode::Program) {
        // Deletes the package itself, whereas the pass-data branch below has to remove it.
        const UnzipResult unzipped = ExtractUpdatePackage(package, program_);
        if (!unzipped.ok) {
            fail(unzipped.error);
            return;
        }
        fetchNext();
        return;
    }
    // The callbacks capture this, so the object has to live until ApplyPassDataPackage returns.
    PassDataProgress progress;
    progress.started = [this](int lines) { emit applyStarted(lines); };
    progress.advanced = [this](int line) { emit applyAdvanced(line); };
    progress.cancelled = [this] { return cancelled_; };
    const PassDataPackageResult applied = ApplyPassDataPackage(*dm_, package, progress);
    // Removed before the error is looked at, so it goes in either case.
    QFile::remove(package);
    if (!applied.error.isEmpty()) {
        fail(applied.error);
        return;
    }
    fetchNext();
}

// Ends the run: the remaining packages are dropped, while those already installed stay. As in
// fetchNext, the signal comes after the state is reset.
void PackageUpdate::fail(const QString& error) {
    busy_ = false;
    staging_.reset();
    emit finished(error);
}

}  // namespace ovilar
