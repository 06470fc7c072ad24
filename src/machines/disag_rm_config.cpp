/*
 * Turns a configuration set into the semicolon-separated setup string and keeps the sets in an INI
 * file. One section lists the set names as Item0, Item1 and so on, each set's values lie in a
 * section named after its position, and the default section holds the applied setup string and the
 * active position. The store object keeps nothing but the file path: each method opens the file
 * itself, so nothing is cached between calls. Saving a set, the names, the setup string and the
 * active position are separate writes, and the caller decides their order.
 */
#include "disag_rm_config.h"

#include "common/inifile.h"
#include "common/utils.h"
#include "db/settings.h"

namespace ovilar {

namespace {

const QString kDefault = QString::fromLatin1(disagrm_ini::Default);
const QString kNames = QString::fromLatin1(disagrm_ini::ConfigSetNames);

QString itemKey(int position) {
    return QStringLiteral("Item%1").arg(position);
}

QString sectionOf(int position) {
    return QString::number(position);
}

// The table length is deduced from the argument, so the bound follows the table when rows are
// added. A row outside it, such as -1 for no selection, gives an empty string instead of an access
// past the end.
template <std::size_t N>
QString itemAt(const std::array<ConfigChoice, N>& choices, int row) {
    return row >= 0 && row < int(N) ? QString::fromLatin1(choices[std::size_t(row)].item)
                                    : QString();
}

// The machine reads ";" as the end of an item and CR as the end of the string: the free text
// must carry neither, or it would change the other settings.
QString plainItemText(const QString& text) {
    // Code units below 32 cover CR, LF and tab as well, so "A;B" followed by a CR becomes "AB".
    QString plain;
    for (const QChar c : text)
        if (c != u';' && c.unicode() >= 32)
            plain += c;
    return plain;
}

}  // namespace

QString DisagRMIniFile() {
    return ProgramDir() + QStringLiteral("/DisagRM.INI");
}

// Differs from a default-constructed set in two fields: seSchusszahlZS is 10 instead of 0, and the
// first calibre is selected instead of none.
DisagRMConfigSet DisagRMConfigSet::Standart() {
    DisagRMConfigSet set;
    set.seSchusszahlZS = 10;
    set.lbKaliber = 0;
    return set;
}

// Works on the row number, so the order of kScheibentypen matters: rows 8 to 13 take a calibre. No
// selection (-1) lies below the limit and takes none.
bool NeedsCalibre(int scheibentyp) {
    return scheibentyp >= kFirstCalibreTarget;
}

// The item order is fixed. The values of Standart() give
// "SCH=LG10;RIA=GR;RIB=RB;TEA=KT;TEG=250;SSC=1;SGE=40;SZI=10"; with target row 8 and calibre row 0
// it starts "SCH=GK10;RIA=GR;KAL=22;RIB=RB".
QString BuildSetupString(const DisagRMConfigSet& set) {
    QStringList items{itemAt(kScheibentypen, set.lbScheibentyp),
                      itemAt(kRingauswertungen, set.lbRingauswertung)};
    // Without a chosen calibre the item is left out, so the machine keeps its own setting
    // instead of receiving an empty value.
    if (NeedsCalibre(set.lbScheibentyp) && set.lbKaliber >= 0 &&
        set.lbKaliber < int(kKaliber.size()))
        items << QStringLiteral("KAL=") + QString::fromLatin1(kKaliber[std::size_t(set.lbKaliber)]);
    items << itemAt(kRingberechnungen, set.lbRingberechnung)
          << itemAt(kTeilerauswertungen, set.lbTeilerauswertung)
          << QStringLiteral("TEG=%1").arg(set.seTeilergrenze)
          << QStringLiteral("SSC=%1").arg(set.seSchusszahlScheibe)
          << QStringLiteral("SGE=%1").arg(set.seSchusszahlGesamt)
          << QStringLiteral("SZI=%1").arg(set.seSchusszahlZS);
    // These two items carry no value, their presence is the setting. KSD has the opposite sense of
    // its check box: it is sent when the box is off.
    if (!set.cbScheibendruck)
        items << QStringLiteral("KSD");
    if (set.cbTeilerNurMarkieren)
        items << QStringLiteral("TEM");
    // Emptiness is tested after filtering, so a text made only of semicolons adds no DRT item.
    const QString text = plainItemText(set.edText);
    if (!text.isEmpty())
        items << QStringLiteral("DRT=") + text;
    return items.join(u';');
}

DisagRMConfigStore::DisagRMConfigStore(QString file) : file_(std::move(file)) {}

QStringList DisagRMConfigStore::LoadNames() const {
    const IniFile ini(file_);
    QStringList names;
    // There is no stored count: the first missing or blank entry ends the list. A blank name in
    // the middle would hide all names behind it.
    for (int i = 0;; ++i) {
        const QString name = ini.readString(kNames, itemKey(i));
        if (name.isEmpty())
            return names;
        names << name;
    }
}

bool DisagRMConfigStore::SaveNames(const QStringList& names) {
    IniFile ini(file_);
    int i = 0;
    for (; i < names.size(); ++i)
        ini.setValue(kNames, itemKey(i), names[i]);
    // Continues at the index the first loop reached. Saving A and B over A, B and C blanks Item2,
    // and LoadNames stops there instead of returning C again.
    for (; ini.contains(kNames, itemKey(i)); ++i)
        ini.setValue(kNames, itemKey(i), QString());
    return ini.save();
}

DisagRMConfigSet DisagRMConfigStore::LoadConfigSet(int position) const {
    const SettingsStore store(file_);
    const QString section = sectionOf(position);
    // The fallbacks are the member defaults and the SpinRange constants, not Standart(): a
    // position without a section loads seSchusszahlZS as 0, not 10. Values are returned as stored,
    // without a range check.
    const DisagRMConfigSet defaults;
    DisagRMConfigSet set;
    auto readInt = [&](const char* key, int defaultValue) {
        return store.readInt(section, QString::fromLatin1(key), defaultValue);
    };
    set.lbScheibentyp = readInt("lbScheibentyp", defaults.lbScheibentyp);
    set.lbRingauswertung = readInt("lbRingauswertung", defaults.lbRingauswertung);
    set.lbRingberechnung = readInt("lbRingberechnung", defaults.lbRingberechnung);
    set.lbTeilerauswertung = readInt("lbTeilerauswertung", defaults.lbTeilerauswertung);
    set.seTeilergrenze = readInt(kTeilergrenze.key, kTeilergrenze.defaultValue);
    set.seSchusszahlScheibe = readInt(kSchusszahlScheibe.key, kSchusszahlScheibe.defaultValue);
    set.seSchusszahlGesamt = readInt(kSchusszahlGesamt.key, kSchusszahlGesamt.defaultValue);
    set.seSchusszahlZS = readInt(kSchusszahlZS.key, kSchusszahlZS.defaultValue);
    set.cbScheibendruck =
        store.readBool(section, QStringLiteral("cbScheibendruck"), defaults.cbScheibendruck);
    set.cbTeilerNurMarkieren = store.readBool(section, QStringLiteral("cbTeilerNurMarkieren"),
                                              defaults.cbTeilerNurMarkieren);
    set.edText = store.readString(section, QStringLiteral("edText"));
    set.lbKaliber = readInt("lbKaliber", defaults.lbKaliber);
    return set;
}

bool DisagRMConfigStore::SaveConfigSet(int position, const DisagRMConfigSet& set) {
    IniFile ini(file_);
    const QString section = sectionOf(position);
    // The keys must match those in LoadConfigSet. A key changed on one side only would make that
    // value load as its default.
    auto put = [&](const char* key, const QString& value) {
        ini.setValue(section, QString::fromLatin1(key), value);
    };
    auto putBool = [&](const char* key, bool value) {
        put(key, value ? QStringLiteral("1") : QStringLiteral("0"));
    };
    put("lbScheibentyp", QString::number(set.lbScheibentyp));
    put("lbRingauswertung", QString::number(set.lbRingauswertung));
    put("lbRingberechnung", QString::number(set.lbRingberechnung));
    put("lbTeilerauswertung", QString::number(set.lbTeilerauswertung));
    put(kTeilergrenze.key, QString::number(set.seTeilergrenze));
    put(kSchusszahlScheibe.key, QString::number(set.seSchusszahlScheibe));
    put(kSchusszahlGesamt.key, QString::number(set.seSchusszahlGesamt));
    put(kSchusszahlZS.key, QString::number(set.seSchusszahlZS));
    putBool("cbScheibendruck", set.cbScheibendruck);
    putBool("cbTeilerNurMarkieren", set.cbTeilerNurMarkieren);
    put("edText", set.edText);
    put("lbKaliber", QString::number(set.lbKaliber));
    return ini.save();
}

QString DisagRMConfigStore::SetupString() const {
    return IniFile(file_).readString(kDefault, QString::fromLatin1(disagrm_ini::RMConfigStr));
}

bool DisagRMConfigStore::SetSetupString(const QString& setup) {
    return IniFile::writeValue(file_, kDefault, QString::fromLatin1(disagrm_ini::RMConfigStr),
                               setup);
}

// The fallback of -1 equals the combo box index for no selection, so the dialog can pass the
// result on unchanged.
int DisagRMConfigStore::ActivePosition() const {
    return SettingsStore(file_).readInt(kDefault, QString::fromLatin1(disagrm_ini::Config), -1);
}

bool DisagRMConfigStore::SetActivePosition(int position) {
    return SettingsStore(file_).writeInt(kDefault, QString::fromLatin1(disagrm_ini::Config),
                                         position);
}

QString DisagRMConfigStore::NameAt(int position) const {
    return IniFile(file_).readString(kNames, itemKey(position));
}

}  // namespace ovilar
