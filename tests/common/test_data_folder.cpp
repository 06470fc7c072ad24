/*
 * Checks on two levels where the program keeps its data. The DataFolder tests hand
 * ChooseDataFolder a set of places inside a temporary folder and look at the chosen folder, the
 * error text and the copied templates. The ProgramStart tests run the built program from a bin
 * folder of their own, steer it through environment variables and compare its exit status, its
 * output and the files it leaves. Whether a folder can be written to, and whether installed
 * templates lie beside the program, decides the outcome, so the order in which a test creates
 * things matters.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <csignal>
#include <optional>

#include "common/data_folder.h"
#include "common/platform.h"
#include "support/files.h"
#include "support/unwritable_folder.h"

namespace ovilar {
namespace {

// The two contents differ, so a template copied under the wrong name is noticed as well as a
// missing one.
const QByteArray kMeldung = "<p>Meldung</p>";
const QByteArray kBlatt = "<p>Blatt</p>";

// A folder with the two print templates.
void writeTemplates(const QString& folder) {
    // A failed ASSERT leaves only this helper; the calling test goes on and fails later at its own
    // checks.
    ASSERT_TRUE(QDir().mkpath(folder));
    test::writeBytes(folder + QStringLiteral("/Ergebnismeldung.fr3"), kMeldung);
    test::writeBytes(folder + QStringLiteral("/Ergebnisblatt.fr3"), kBlatt);
}

// The places of a program in `root`: bin/ for the program, data/ovilar for the user's folder.
DataFolderPlaces placesIn(const QString& root) {
    // Only puts paths together and creates nothing: each test makes the folders its case needs.
    // For a root of /tmp/r the shared folder becomes /tmp/r/share/ovilar, beside /tmp/r/bin. The
    // first place stays empty, so the choice falls to the others.
    return {QString(), root + QStringLiteral("/bin"), root + QStringLiteral("/data/ovilar"),
            SharedDataFolder(root + QStringLiteral("/bin")), root + QStringLiteral("/bundled")};
}

TEST(DataFolder, SharedDataLiesBesideTheProgramFolder) {
    EXPECT_EQ(SharedDataFolder(QStringLiteral("/usr/bin")), QStringLiteral("/usr/share/ovilar"));
    // The closing slash must not count as a folder level, or the result would be
    // /opt/ovilar/bin/share/ovilar.
    EXPECT_EQ(SharedDataFolder(QStringLiteral("/opt/ovilar/bin/")),
              QStringLiteral("/opt/ovilar/share/ovilar"));
}

TEST(DataFolder, UnwritableProgramFolderMakesTheUsersFolderWithTheBundledTemplates) {
    QTemporaryDir root;
    DataFolderPlaces places = placesIn(root.path());
    ASSERT_TRUE(QDir().mkpath(places.programFolder));
    writeTemplates(places.bundledTemplates);
    // The templates and the program folder have to exist before this line, as nothing can be
    // created in the program folder afterwards.
    test::UnwritableFolder program(places.programFolder);
    if (!program.active)
        GTEST_SKIP() << "the file system cannot make a folder unwritable";

    EXPECT_FALSE(FolderWritable(places.programFolder));
    const DataFolderChoice choice = ChooseDataFolder(places);
    EXPECT_EQ(choice.folder, places.userFolder) << choice.error.toStdString();
    EXPECT_TRUE(choice.error.isEmpty());
    const QString reports = places.userFolder + QStringLiteral("/Reports");
    EXPECT_EQ(test::readBytes(reports + QStringLiteral("/Ergebnismeldung.fr3")), kMeldung);
    EXPECT_EQ(test::readBytes(reports + QStringLiteral("/Ergebnisblatt.fr3")), kBlatt);
    // The user edits the copies.
    EXPECT_TRUE(QFileInfo(reports + QStringLiteral("/Ergebnisblatt.fr3")).permissions() &
                QFile::WriteOwner);
}

// The program folder is writable here and still not chosen: templates in the shared folder mark an
// installed program, and its data belongs in the user's folder.
TEST(DataFolder, InstalledProgramTakesTheInstalledTemplatesAndKeepsTheUsersOwn) {
    QTemporaryDir root;
    DataFolderPlaces places = placesIn(root.path());
    ASSERT_TRUE(QDir().mkpath(places.programFolder));  // writable, as /usr/bin is for root
    writeTemplates(places.sharedFolder + QStringLiteral("/Reports"));
    const QString reports = places.userFolder + QStringLiteral("/Reports");
    ASSERT_TRUE(QDir().mkpath(reports));
    // Only one of the two templates exists beforehand. It has to keep its own content while the
    // missing one is filled in, so the copying is decided file by file.
    test::writeBytes(reports + QStringLiteral("/Ergebnismeldung.fr3"), "<p>Eigene</p>");
    // Read-only data arrives read-only.
    QFile::setPermissions(places.sharedFolder + QStringLiteral("/Reports/Ergebnisblatt.fr3"),
                          QFile::ReadOwner | QFile::ReadOther);

    const DataFolderChoice choice = ChooseDataFolder(places);
    EXPECT_EQ(choice.folder, places.userFolder) << choice.error.toStdString();
    EXPECT_EQ(test::readBytes(reports + QStringLiteral("/Ergebnismeldung.fr3")), "<p>Eigene</p>");
    EXPECT_EQ(test::readBytes(reports + QStringLiteral("/Ergebnisblatt.fr3")), kBlatt);
    // QFile::copy takes the permissions of the source along, so a copy of a read-only template
    // stays read-only unless the right to write is added to it.
    EXPECT_TRUE(QFileInfo(reports + QStringLiteral("/Ergebnisblatt.fr3")).permissions() &
                QFile::WriteOwner);
    // Not even a file from trying out whether the folder can be written to may stay behind.
    EXPECT_TRUE(QDir(places.programFolder).isEmpty());
}

TEST(DataFolder, AFolderThatCannotBeHadIsRefusedWithItsReason) {
    QTemporaryDir root;
    const QString file = root.filePath(QStringLiteral("datei"));
    test::writeBytes(file, "x");
    // No folder can be made below a regular file, whatever rights the user has, so these places
    // fail for root too.
    DataFolderPlaces belowFile = placesIn(root.path());
    belowFile.programFolder = file + QStringLiteral("/bin");
    belowFile.userFolder = file + QStringLiteral("/ovilar");

    DataFolderPlaces lockedUserFolder = placesIn(root.path());
    // The program folder must be out of reach as well; otherwise it would be chosen and the locked
    // user folder never tried.
    lockedUserFolder.programFolder = belowFile.programFolder;
    ASSERT_TRUE(QDir().mkpath(lockedUserFolder.userFolder));
    test::UnwritableFolder locked(lockedUserFolder.userFolder);

    // Takes over the unusable program folder from belowFile; the empty user folder then stands for
    // a home directory that is unknown.
    DataFolderPlaces noHome = belowFile;
    noHome.userFolder.clear();

    struct Case {
        const char* what;
        DataFolderPlaces places;
        bool needsLock;
        QString error;
    };
    const Case cases[] = {
        {"below a file", belowFile, false,
         QStringLiteral("Der Datenordner %1/ovilar kann nicht angelegt werden. Das Programm "
                        "wird beendet.")
             .arg(file)},
        {"unknown home", noHome, false,
         QStringLiteral("Für das Programm gibt es keinen Datenordner: das Heimatverzeichnis des "
                        "Benutzers ist unbekannt.")},
        {"unwritable", lockedUserFolder, true,
         QStringLiteral("Im Datenordner %1 können keine Dateien angelegt werden. Das Programm "
                        "wird beendet.")
             .arg(lockedUserFolder.userFolder)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips just this row where a folder cannot be made unwritable; GTEST_SKIP would drop the
        // rows that need no lock too.
        if (c.needsLock && !locked.active)
            continue;
        const DataFolderChoice choice = ChooseDataFolder(c.places);
        // A refusal is told by the empty folder, with the reason in the error; a successful choice
        // has it the other way round.
        EXPECT_TRUE(choice.folder.isEmpty()) << choice.folder.toStdString();
        EXPECT_EQ(choice.error, c.error);
    }
}

// The real program started from a copy of its file: `ovilar --version` sets the data folder up
// as every start does and names it.
class ProgramStart : public ::testing::Test {
protected:
    // GoogleTest does not run the test body after a fatal failure in here, so the tests can count
    // on the program file being in place.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(bin()));
        // A hard link where the file system allows it: the program file is large.
        const QByteArray from = QFile::encodeName(QStringLiteral(OVILAR_PROGRAM));
        const QByteArray to = QFile::encodeName(program());
        // link() fails when the two paths are on different file systems; the copy then takes its
        // place. Either way the file has a path of its own in the test's folder, so the program
        // takes bin() for its program folder.
        if (::link(from.constData(), to.constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(OVILAR_PROGRAM), program()));
        }
    }

    QString bin() const { return root.filePath(QStringLiteral("bin")); }
    QString program() const { return bin() + QStringLiteral("/ovilar"); }
    // Puts the templates where SharedDataFolder(bin()) points, which turns the portable copy into
    // an installed program from the next start on.
    void install() { writeTemplates(root.filePath(QStringLiteral("share/ovilar/Reports"))); }

    struct Run {
        // The exit code, or -1 after a crash or a timeout, so neither can pass for an expected 0
        // or 1.
        int status;
        QString out;
        QString err;
    };
    Run start(const QString& home, const QString& dataHome,
              const QStringList& arguments = {QStringLiteral("--version")}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A value inherited from the shell that runs the tests would decide the folder; with it
        // removed, an empty `home` really means that the variable is not set.
        environment.remove(QStringLiteral("OVILAR_HOME"));
        if (!home.isEmpty())
            environment.insert(QStringLiteral("OVILAR_HOME"), home);
        // Moves the user's folder to dataHome/ovilar, which keeps the real data of whoever runs
        // the tests out of play.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program(), arguments);
        if (!process.waitForFinished(60000))
            return {-1, {}, QStringLiteral("timeout")};
        // QProcess gives a meaningful exit code only after a normal exit, hence the check before
        // it is used.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    QString shown(const QString& folder) const {
        return QStringLiteral("ovilar %1\nDatenordner: %2\n").arg(OVILAR_VERSION, folder);
    }

    QTemporaryDir root;
};

// The text the manual page is made of: how to call the program, its options and its folder.
TEST_F(ProgramStart, HelpNamesTheOptionsAndTouchesNoDataFolder) {
    // Neither folder is created here, so finding one of them after the run would mean that the
    // program made it.
    const QString home = root.filePath(QStringLiteral("home"));
    const QString data = root.filePath(QStringLiteral("data"));
    const Run run = start(home, data, {QStringLiteral("--help")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Aufruf: ovilar [--help | --version]\n")))
        << run.out.toStdString();
    // The line break and two blanks in front tie each item to the start of a list line, so a
    // mention within a sentence does not count.
    for (const char* item : {"\n  --help ", "\n  --version ", "\n  OVILAR_HOME "})
        EXPECT_TRUE(run.out.contains(QLatin1String(item))) << item;
    EXPECT_FALSE(QFileInfo::exists(home));
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_EQ(QDir(bin()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("ovilar")});
}

TEST_F(ProgramStart, ChoosesTheDataFolderOnce) {
    const QString data = root.filePath(QStringLiteral("data"));
    const QString userFolder = data + QStringLiteral("/ovilar");
    const QString home = root.filePath(QStringLiteral("home"));

    // The three starts build on each other. OVILAR_HOME comes first; without it the writable
    // program folder is taken; once install() has run, the user's folder is. The check that the
    // user's folder does not exist yet only makes sense before the third start.
    Run run = start(home, data);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, shown(home));

    run = start(QString(), data);  // a portable copy
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, shown(bin()));
    EXPECT_FALSE(QFileInfo::exists(userFolder));

    install();
    run = start(QString(), data);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, shown(userFolder));
    EXPECT_EQ(test::readBytes(userFolder + QStringLiteral("/Reports/Ergebnismeldung.fr3")),
              kMeldung);
    // The second start used bin as its data folder, yet nothing but the program may be left there,
    // hidden files included.
    EXPECT_EQ(QDir(bin()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("ovilar")});
}

TEST_F(ProgramStart, EndsWithTheReasonWhenTheDataFolderCannotBeMade) {
    // Without the installed templates the program would settle in its writable bin folder and
    // never try the impossible one.
    install();
    const QString file = root.filePath(QStringLiteral("datei"));
    test::writeBytes(file, "x");
    // The data home is a regular file, so the user's folder would have to be made below it.
    const Run run = start(QString(), file);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("Der Datenordner %1/ovilar kann nicht angelegt werden. Das "
                                      "Programm wird beendet.\n")
                           .arg(file));
}

// At shutdown the system asks every program to end (SIGTERM). The program waiting in its login
// dialog, or in the message that another instance runs, ends at once, as it does later with its
// main window open.
// Whether process `pid` has its own handler for SIGTERM (from /proc/PID/status).
bool catchesTermination(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGTERM is 15 on Linux, so bit
    // 14 counts: a mask of 4000 shifted right by 14 leaves 1. The name and its colon take up the
    // seven characters cut off.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

TEST_F(ProgramStart, EndsOnATerminationRequestWhileTheLoginOrAMessageWaits) {
    const QString home = root.filePath(QStringLiteral("home"));
    const QString temp = root.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OVILAR_HOME"), home);
    environment.insert(QStringLiteral("TMPDIR"), temp);  // the program's own instance lock
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString lock = temp + QStringLiteral("/ovilar.lock");

    for (const bool anotherInstance : {false, true}) {
        SCOPED_TRACE(anotherInstance ? "\"Das Programm läuft bereits.\"" : "the login");
        // Holds the lock in the second pass only and is destroyed at the end of that pass.
        std::optional<SingleInstanceLock> running;
        if (anotherInstance) {
            running.emplace(QStringLiteral("ovilar"), temp);
            ASSERT_TRUE(running->tryLock());
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program(), {});
        ASSERT_TRUE(process.waitForStarted());
        // The program listens for the request before it takes the instance lock; the login or
        // the message follows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 30000));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return catchesTermination(process.processId()); }, 30000));
        // Nothing seen from outside tells that the dialog is open, so it gets a second to appear;
        // the state check then makes sure that the program is still waiting.
        QTest::qWait(1000);
        ASSERT_EQ(process.state(), QProcess::Running)
            << process.readAllStandardError().toStdString();

        process.terminate();
        const bool ended = process.waitForFinished(10000);
        // Has to come before the assertion, which would leave the test with the program still
        // running.
        if (!ended)
            process.kill();
        ASSERT_TRUE(ended) << "the open dialog kept the program running";
        // A process that SIGTERM kills by default counts as crashed; a normal exit shows that the
        // program handled the request itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), anotherInstance ? 1 : 0);
        // The first pass must leave no lock file, which also lets the second pass take the lock in
        // the same folder.
        EXPECT_EQ(QFileInfo::exists(lock), anotherInstance) << "only the running one's lock";
    }
}

}  // namespace
}  // namespace ovilar
