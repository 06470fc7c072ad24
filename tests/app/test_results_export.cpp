// "Ergebnisse exportieren…" in the "Programm" menu, used as a user does: menu, entry, file
// dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "db/results_csv.h"
#include "db/settings.h"
#include "main_window_fixture.h"
#include "support/files.h"

using namespace ovilar;

namespace {

using MainWindow = test::MainWindowTest;

TEST_F(MainWindow, ErgebnisseExportierenWritesTheSeasonToTheChosenFile) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Saison.csv"));
    const QString offered = ResultsCsvFileName(season.dm.ReadSaison().sportjahr);

    QString offeredName;
    test::answerFileDialog(window.get(), target, &offeredName);
    EXPECT_EQ(window->acErgebnisseExportieren->text(), QStringLiteral("Ergebnisse exportieren…"));
    chooseInProgramMenu(window.get(), window->acErgebnisseExportieren);

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }));
    EXPECT_EQ(offeredName, offered);
    EXPECT_EQ(test::readBytes(target), ovilar::ResultsCsv(season.dm));
    EXPECT_TRUE(test::readBytes(target).contains("SV Altdorf 1"));
    EXPECT_EQ(
        ui.texts(QStringLiteral("info")),
        QStringList{
            QStringLiteral("Die Ergebnisse stehen in %1.").arg(QDir::toNativeSeparators(target))});
}

}  // namespace
