/*
 * Collects what a test run wrote into one folder per test and process. The folder is worked out
 * anew on each call from the running test, and an empty name switches the keeping off. Failures to
 * write or copy are not reported.
 */
#include "support/test_artifacts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ovilar::test {

QString TestArtifactsFolder() {
    const QString root = qEnvironmentVariable("OVILAR_TEST_ARTIFACTS");
    if (root.isEmpty())
        return QString();
    // Null while no test is running, for example in suite set-up.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = test ? QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                       QString::fromUtf8(test->name()))
                        : QStringLiteral("ohne-test");
    // Parameterized tests have slashes in their names: "Sizes/Disk.Fills/0" becomes
    // "Sizes_Disk.Fills_0", one folder instead of nested ones.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder =
        QStringLiteral("%1/%2-%3").arg(root, name, QString::number(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    return folder;
}

void KeepLineForAudit(const QString& name, const QString& line) {
    const QString folder = TestArtifactsFolder();
    if (folder.isEmpty())
        return;
    QFile file(folder + QLatin1Char('/') + name);
    // Opened and closed for each line, so earlier lines survive a crash of the test.
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

void KeepLogsForAudit(const QString& dataFolder) {
    const QString folder = TestArtifactsFolder();
    if (folder.isEmpty())
        return;
    static int kept = 0;  // one data folder of a test does not overwrite another's
    const QString target = QStringLiteral("%1/daten-%2").arg(folder).arg(++kept);
    QDirIterator logs(dataFolder,
                      {QStringLiteral("*.txt"), QStringLiteral("*.txt.1"), QStringLiteral("*.log"),
                       QStringLiteral("*.log.1")},
                      QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        const QString file = logs.next();
        // Keeps the path below the data folder, so files of the same name in different subfolders
        // do not collide.
        const QString copy = target + QLatin1Char('/') + QDir(dataFolder).relativeFilePath(file);
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(file, copy);
    }
}

}  // namespace ovilar::test
