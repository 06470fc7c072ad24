/*
 * Drives the target settings dialog through ShowTargetSettings, once cancelled and once accepted,
 * against a settings file in a temporary data directory. The fixture writes the file, a callback
 * handed to whenShown plays the user while the dialog is open, and the test then compares the file
 * and the TdmINI object with what was entered. The cancelled round comes first because it needs
 * the file exactly as the fixture wrote it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>

#include "common/inifile.h"
#include "common/numedit.h"
#include "db/settings.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/temp_season.h"
#include "target/scheiben_einstellungen.h"

using namespace ovilar;

namespace {

class TargetSettings : public ::testing::Test {
protected:
    TargetSettings() {
        test::writeBytes(ProgramSettingsFile(),
                         "[Scheibe]\r\nActiveBrushColor=255\r\nMovedBrushTrans=100\r\n"
                         "[Ringlesemaschine]\r\nComPort=3\r\nAutoConnect=1\r\n");
    }
    QByteArray settingsFile() const { return test::readBytes(ProgramSettingsFile()); }

    // Has to stay ahead of ini: members are built in this order, so the temporary directory is set
    // up before ini and before the constructor body writes the file.
    test::TempDataDir home;
    TdmINI ini;
};

TEST_F(TargetSettings, ControlsShowTheFileAndUebernehmenWritesThem) {
    const QByteArray before = settingsFile();
    // Registered before ShowTargetSettings, because that call returns only once the callback has
    // closed the dialog.
    test::whenShown<TfrScheibenEinstellungen>([](TfrScheibenEinstellungen& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("frScheibenEinstellungen"));
        QStringList groups;
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
            groups << group->title();
        EXPECT_EQ(groups, (QStringList{QStringLiteral("Com-Port für Ringlesemaschinen"),
                                       QStringLiteral("Aktiver Schuss"),
                                       QStringLiteral("Nicht aktiver Schuss"),
                                       QStringLiteral("Schuss wurde verschoben")}));
        // The groups fold away and back; their values stay.
        auto* portGroup = dialog.findChildren<QGroupBox*>().first();
        portGroup->setChecked(false);
        EXPECT_FALSE(dialog.edComPort->isVisibleTo(&dialog));
        portGroup->setChecked(true);
        EXPECT_TRUE(dialog.edComPort->isVisibleTo(&dialog));
        EXPECT_EQ(ColourOf(dialog.active.fill), 255);
        EXPECT_EQ(dialog.moved.opacity->value(), 100);
        EXPECT_EQ(dialog.inactive.opacity->value(), 159);  // the default
        EXPECT_EQ(dialog.edComPort->number(), 3);
        EXPECT_TRUE(dialog.cbAutoConnect->isChecked());
        dialog.reject();  // "Beenden"
    });
    EXPECT_FALSE(ShowTargetSettings(nullptr, ini));
    // Compares bytes, so cancelling may neither reformat the file nor add defaults for keys it
    // lacks, such as the inactive opacity.
    EXPECT_EQ(settingsFile(), before);

    test::whenShown<TfrScheibenEinstellungen>([](TfrScheibenEinstellungen& dialog) {
        SetColour(dialog.inactive.outline, 0x123456);
        dialog.active.opacity->setValue(42);
        dialog.edComPort->setNumber(7);
        dialog.cbAutoConnect->setChecked(false);
        dialog.accept();  // "Übernehmen"
    });
    EXPECT_TRUE(ShowTargetSettings(nullptr, ini));
    const IniFile file(ProgramSettingsFile());
    // Colours are written in decimal: 0x123456 is 18 * 65536 + 52 * 256 + 86 = 1193046.
    EXPECT_EQ(file.readString(QStringLiteral("Scheibe"), QStringLiteral("InActivePenColor")),
              QStringLiteral("1193046"));
    EXPECT_EQ(file.readString(QStringLiteral("Scheibe"), QStringLiteral("ActiveBrushTrans")),
              QStringLiteral("42"));
    EXPECT_EQ(file.readString(QStringLiteral("Ringlesemaschine"), QStringLiteral("ComPort")),
              QStringLiteral("7"));
    EXPECT_EQ(file.readString(QStringLiteral("Ringlesemaschine"), QStringLiteral("AutoConnect")),
              QStringLiteral("0"));
    // After accepting, the caller's ini object has to agree with the file.
    EXPECT_EQ(ini.AutoConnect, 0);
}

}  // namespace
