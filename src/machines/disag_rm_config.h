#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace ovilar {

// The DISAG RM settings store: "DisagRM.INI" in the data folder.
QString DisagRMIniFile();

// Sections and keys of the store.
namespace disagrm_ini {
inline constexpr const char* Default = "Default";
inline constexpr const char* RMConfigStr = "RMConfigStr";
inline constexpr const char* Config = "Config";
inline constexpr const char* ConfigSetNames = "ConfigSets.cbConfigSets.Items";
}  // namespace disagrm_ini

// One row of a choice list: what the user reads and the item it puts into the setup string.
struct ConfigChoice {
    const char* caption;  // UTF-8
    const char* item;
};

inline constexpr std::array<ConfigChoice, 14> kScheibentypen{{
    {"LG 10er-Band", "SCH=LG10"},
    {"LG 5er-Band", "SCH=LG5"},
    {"LG Einzelscheibe", "SCH=LGES"},
    {"LP", "SCH=LP"},
    {"Zimmerstuzen 15m", "SCH=ZS"},
    {"Laufende Scheibe; ein Spiegel", "SCH=LS1"},
    {"Laufende Scheibe; doppel Spiegel", "SCH=LS2"},
    {"50m Scheibe", "SCH=KK50"},
    {"100m - Scheibe für Groß und Kleinkaliber", "SCH=GK10"},
    {"Kombischeibe 5-kreisig mit weißem Scheibenspiegel", "SCH=GK5"},
    {"LP Schnellfeuer", "SCH=LPSF"},
    {"Schnellfeuer- und Duell Scheibe.", "SCH=SCHFE"},
    {"Benutzerdefiniert 1", "SCH=USE1"},
    {"Benutzerdefiniert 2", "SCH=USE2"},
}};
inline constexpr std::array<ConfigChoice, 3> kRingauswertungen{{
    {"Ganze Ringe", "RIA=GR"},
    {"Zehntel Ringe", "RIA=ZR"},
    {"Keine Ringe ", "RIA=KR"},
}};
inline constexpr std::array<ConfigChoice, 2> kRingberechnungen{{
    {"Ringberührungsmethode", "RIB=RB"},
    {"Schußlochmittelpunkt für Vorderlader", "RIB=MI"},
}};
inline constexpr std::array<ConfigChoice, 3> kTeilerauswertungen{{
    {"Keine Teilerwertung", "TEA=KT"},
    {"Teilerwertung mit zehntel Teiler", "TEA=ZT"},
    {"Teilerwertung mit hundertstel Teiler", "TEA=HT"},
}};
inline constexpr std::array<const char*, 20> kKaliber{{
    "22",  "6MM", "6.5MM", "7MM", "30", "303", "8MM", "32", "33", "9MM",
    "357", "36",  "38",    "40",  "44", "45",  "50",  "52", "54", "58",
}};
// From this target type row on, the machine asks for a calibre.
inline constexpr int kFirstCalibreTarget = 8;
inline constexpr int kFreeTextLength = 10;

// An integer control of a set with its default and range.
struct SpinRange {
    const char* key;
    int defaultValue;
    int minimum;
    int maximum;
};
inline constexpr SpinRange kTeilergrenze{"seTeilergrenze", 250, 0, 25000};
inline constexpr SpinRange kSchusszahlScheibe{"seSchusszahlScheibe", 1, 1, 99};
inline constexpr SpinRange kSchusszahlGesamt{"seSchusszahlGesamt", 40, 1, 999};
inline constexpr SpinRange kSchusszahlZS{"seSchusszahlZS", 0, 0, 99};

// The values of one configuration set, as its controls hold them. List positions are -1 when
// nothing is selected. The defaults are those of a set whose keys are missing.
struct DisagRMConfigSet {
    int lbScheibentyp = 0;
    int lbRingauswertung = 0;
    int lbRingberechnung = 0;
    int lbTeilerauswertung = 0;
    int seTeilergrenze = kTeilergrenze.defaultValue;
    int seSchusszahlScheibe = kSchusszahlScheibe.defaultValue;
    int seSchusszahlGesamt = kSchusszahlGesamt.defaultValue;
    int seSchusszahlZS = kSchusszahlZS.defaultValue;
    bool cbScheibendruck = true;
    bool cbTeilerNurMarkieren = false;
    QString edText;
    int lbKaliber = -1;

    // The values of "Standart".
    static DisagRMConfigSet Standart();
    bool operator==(const DisagRMConfigSet&) const = default;
};

// Whether the calibre group belongs to the target type row.
bool NeedsCalibre(int scheibentyp);

// The setup string the machine is logged in with.
QString BuildSetupString(const DisagRMConfigSet& set);

// The store's side of the configuration sets; each call opens the file once.
class DisagRMConfigStore {
public:
    explicit DisagRMConfigStore(QString file = DisagRMIniFile());

    QStringList LoadNames() const;
    // Writes the names as Item0, Item1, …; entries after the last name are blanked.
    [[nodiscard]] bool SaveNames(const QStringList& names);
    // The set stored in the section of `position`; missing keys give the defaults.
    DisagRMConfigSet LoadConfigSet(int position) const;
    [[nodiscard]] bool SaveConfigSet(int position, const DisagRMConfigSet& set);

    QString SetupString() const;
    [[nodiscard]] bool SetSetupString(const QString& setup);
    // The position of the active set; -1 for none.
    int ActivePosition() const;
    [[nodiscard]] bool SetActivePosition(int position);
    // The name stored for `position`; empty for none.
    QString NameAt(int position) const;

private:
    QString file_;
};

}  // namespace ovilar
