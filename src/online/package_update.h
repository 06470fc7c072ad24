#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "online/ftp_download.h"
#include "online/pass_data.h"
#include "online/safe_unzip.h"
#include "online/update_check.h"

namespace ovilar {

class Tdm1;
class TdmINI;

// The running program's file: a program update is unpacked beside it. The update for a
// version is the package "<version>.zip"; no other is fetched.
struct ProgramFile {
    QString folder;
    QString name;
    QString version;  // four numbers, "1.0.0.0"
};
ProgramFile RunningProgramFile();

// Why no program update can run here at all (German), or empty: a program whose folder cannot
// be written is updated by the system's package manager.
QString ProgramUpdateRefusal(const ProgramFile& program);

// The download FTP server of program updates (Security.INI, DatenUpdate/UpdateFtp…; port 21
// when none is set, passive; UpdateFtpZertifikat, UpdateFtpKlartext), and its folder.
FtpServer ProgramUpdateFtpServer(const TdmINI& ini);
inline const QString kProgramUpdateFtpFolder = QStringLiteral("/www/downloads/quenry/");

// Unpacks a program-update package into the program's folder (SafeUnzip) and deletes it. An
// entry named as the program file first moves the running file out of the way to the name with
// "_" (an older file of that name is deleted), so the new file takes its name and the running
// file's permissions, whatever the archive says (a package made on Windows has none); when the
// package is refused after that, or the new file cannot be given them, the running file gets
// its name back.
UnzipResult ExtractUpdatePackage(const QString& archive, const ProgramFile& program);

// The pass-data files of the package DAT.n.zip (its entries DAT.n…), unpacked into a private
// staging folder and applied one after the other; the package itself stays. Nothing of the
// package is written anywhere else, and the staging folder goes with what is left in it: the
// other entries are not applied and are named in a German notice. Stops at the first file that
// fails; a package without a pass-data file of its own number applies nothing and says so.
struct PassDataPackageResult {
    QString error;                  // German; empty when every file was applied
    QList<PassDataResult> applied;  // in archive order
    QStringList ignored;            // the entries that are not pass data of this package
};
PassDataPackageResult ApplyPassDataPackage(Tdm1& dm, const QString& archive,
                                           const PassDataProgress& progress = {});

// The work of the update dialog: each offered package is fetched by FTP into a private staging
// folder (a pass-data package only when it is DAT.n.zip of the season's data version n), then
// - program update: its signature "<package>.sig" is fetched and checked against the league
//   office's key, and only a package that verifies is unpacked beside the program;
// - pass data: it is unpacked in the data folder and its DAT files are applied.
// Stops at the first failure; what was installed before stays installed.
class PackageUpdate : public QObject {
    Q_OBJECT
public:
    enum class Mode { Program = 0, PassData = 1 };

    // Pass data from the season's FTP folder.
    PackageUpdate(Tdm1& dm, FtpServer server, QString ftpFolder, QObject* parent = nullptr);
    // A program update from the download server, checked against `publicKey` (32 bytes).
    PackageUpdate(ProgramFile program, QByteArray publicKey, FtpServer server, QString ftpFolder,
                  QObject* parent = nullptr);

    Mode mode() const { return mode_; }
    // ProgramUpdateRefusal of a program update; empty for pass data.
    QString refusal() const;

    void start(const QList<UpdateFile>& files);
    // "Abbrechen": ends a running transfer, or the pass-data file being applied (nothing of
    // it is stored).
    void cancel();
    bool busy() const { return busy_; }
    FtpDownload& ftp() { return ftp_; }

signals:
    // The size the server names for the file being fetched.
    void sizeKnown(qint64 size);
    void transferProgress(qint64 bytes, qint64 maximum);
    void transferComplete();  // a file arrived whole
    // Applying a pass-data file: its line count, then each line.
    void applyStarted(int lineCount);
    void applyAdvanced(int line);
    // `error` empty: every package is installed.
    void finished(const QString& error);

private:
    PackageUpdate(Mode mode, Tdm1* dm, FtpServer server, QString ftpFolder, QObject* parent);
    void fetchNext();
    void fetched(const FtpOutcome& outcome);
    void install(const QString& package);
    void fail(const QString& error);
    QString stagingFolder();

    Mode mode_;
    Tdm1* dm_ = nullptr;
    ProgramFile program_;
    QByteArray publicKey_;
    QString ftpFolder_;
    FtpDownload ftp_;
    QList<UpdateFile> files_;
    int next_ = 0;
    QString package_;  // the package fetched, while its signature is fetched
    std::unique_ptr<QTemporaryDir> staging_;
    bool busy_ = false;
    bool cancelled_ = false;  // by cancel(); the pass-data file being applied asks for it
};

}  // namespace ovilar
