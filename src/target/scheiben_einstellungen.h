#pragma once

#include <QDialog>

class QCheckBox;
class QSlider;
class QPushButton;

namespace ovilar {

class TdmINI;
class TNumEdit;

// The colours of the shots on the target and the port of the target-reading machine.
class TfrScheibenEinstellungen : public QDialog {
    Q_OBJECT
public:
    explicit TfrScheibenEinstellungen(TdmINI& settings, QWidget* parent = nullptr);

    // "Übernehmen": the controls' values into the settings module and the settings file.
    void Apply();

    // One shot style: fill colour and opacity, outline colour.
    struct ShotStyle {
        QPushButton* fill;
        QSlider* opacity;
        QPushButton* outline;
    };
    TNumEdit* edComPort;
    QCheckBox* cbAutoConnect;
    ShotStyle active;
    ShotStyle inactive;
    ShotStyle moved;

private:
    TdmINI& settings_;
};

// Opens the dialog modally after reading the settings file again; true when "Übernehmen" was
// pressed (the settings are written then).
bool ShowTargetSettings(QWidget* parent, TdmINI& settings);

// A button that shows a Windows colour value as its text colour and lets the user pick another.
int ColourOf(const QPushButton* button);
void SetColour(QPushButton* button, int windowsColour);

}  // namespace ovilar
