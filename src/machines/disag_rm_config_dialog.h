#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

#include "machines/disag_rm_config.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace ovilar {

// The DISAG RM configuration sets: edits, saves and applies one set; the applied set's setup
// string is what the machine is logged in with.
class TfrDisagRMConfig : public QDialog {
    Q_OBJECT

public:
    explicit TfrDisagRMConfig(QString configFile = DisagRMIniFile(), QWidget* parent = nullptr);

    // The controls as a set, and back.
    DisagRMConfigSet values() const;
    void setValues(const DisagRMConfigSet& set);
    QString BuildSetupString() const { return ovilar::BuildSetupString(values()); }
    const QStringList& names() const { return names_; }

    void LoadConfigSet();
    void SaveConfigSet();
    void UpdateCalibreVisibility();

    void acUebernehmenExecute();
    void acStandartExecute();
    void acAddSetExecute();
    void acDeleteSetExecute();
    void acSaveConfigExecute() { SaveConfigSet(); }
    void cbConfigSetsChange() { LoadConfigSet(); }
    void cbScheibendruckChange();

    // Asks for the name of a new set; nothing when the user cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& prompt)> askName;

    QAction* acBeenden;
    QAction* acUebernehmen;
    QAction* acStandart;
    QAction* acAddSet;
    QAction* acDeleteSet;
    QAction* acSaveConfig;
    QComboBox* cbConfigSets;
    QListWidget* lbScheibentyp;
    QListWidget* lbRingauswertung;
    QListWidget* lbRingberechnung;
    QListWidget* lbTeilerauswertung;
    QSpinBox* seTeilergrenze;
    QSpinBox* seSchusszahlScheibe;
    QSpinBox* seSchusszahlGesamt;
    QSpinBox* seSchusszahlZS;
    QCheckBox* cbScheibendruck;
    QCheckBox* cbTeilerNurMarkieren;
    QLineEdit* edText;
    QListWidget* lbKaliber;
    QGroupBox* gbKaliber;

protected:
    void done(int result) override;

private:
    void showNames(int selected);

    DisagRMConfigStore store_;
    QStringList names_;
};

// Shows the dialog modally; the applied setup string, or "" when it was not applied.
QString RunDisagRMConfig(const QString& configFile = DisagRMIniFile(), QWidget* parent = nullptr);

}  // namespace ovilar
