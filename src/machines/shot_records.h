#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QObject;

namespace ovilar {

// Which reader delivered a shot; stored with every shot (KOORDINATEN.MASCHINENTYP).
namespace maschinentyp {
inline constexpr std::uint8_t SAM4000 = 1;        // X, Y in 1/100 mm
inline constexpr std::uint8_t RikaSag1 = 3;       // X, Y in mm
inline constexpr std::uint8_t DisagRM = 4;        // X, Y in mm
inline constexpr std::uint8_t ZehntelTeiler = 5;  // never written; TEILER stored times ten
}  // namespace maschinentyp

// Target types (WETTKAEMPFE.SCHEIBENTYP, KOORDINATEN.SCHEIBENTYP).
namespace scheibentyp {
inline constexpr int Gewehr10m = 1;
inline constexpr int LP10m = 2;
inline constexpr int Zimmerstutzen15m = 3;
inline constexpr int Gewehr50m = 4;
}  // namespace scheibentyp

// A shot as a reader delivers it. X and Y are in the unit of the reader's machine type, Y
// positive upwards.
struct TKoordinate {
    double TeilerFaktor = 0;
    double Ringwert = 0;
    double Teiler = 0;
    double X = 0;
    double Y = 0;
    std::uint8_t Status = 0;
};
using TKoordinatenArray = QList<TKoordinate>;

// One KOORDINATEN row read back.
struct TInputRecord {
    int KoordinatenId = 0;
    double X = 0;
    double Y = 0;
    double Ringwert = 0;
    double Teiler = 0;  // 1/100 mm (TEILER / 10 for machine type 5)
    bool Moved = false;
    int Scheibentyp = 0;
    QString Scheibedrehen;
    std::uint8_t Maschinentyp = 0;
    int Serie = 0;
};
using TInputArray = QList<TInputRecord>;

// A delivered shot waiting in the draw queue.
struct TVisualShotRecord {
    int KoordinatenId = 0;
    double X = 0;
    double Y = 0;
    double Ringwert = 0;
    double Teiler = 0;
    bool Moved = false;
    bool Animate = true;
    int Scheibentyp = 0;
    QString Scheibedrehen;
    std::uint8_t Maschinentyp = 0;
};
using TVisualShotArray = QList<TVisualShotRecord>;

// A shot on display. X and Y are display millimetres from the target centre, Y downwards.
struct TShotRecord {
    int KoordinatenId = 0;
    int Serie = 0;
    int Nr = 0;
    int ObjectHandle = 0;
    QRect ObjectRect;
    double X = 0;
    double Y = 0;
    double Richtung = 0;
    double Ringwert = 0;
    bool Innenzehner = false;
    double Teiler = 0;
    bool Moved = false;
    int Scheibentyp = 0;
    QString Scheibedrehen;
    std::uint8_t Maschinentyp = 0;
};
using TShotArray = QList<TShotRecord>;
using TShotGridItemsArray = QList<TShotRecord>;

// What a reader tells the window that started it; called on the main thread.
struct ReaderNotifications {
    std::function<void(QObject* sender, const TKoordinatenArray& shots, const QString& errorText)>
        ShotsReceived;
    std::function<void(QObject* sender, bool connected, const QString& machineName)>
        ConnectionChanged;
    std::function<void(QObject* sender, const QString& text)> StatusText;
};

}  // namespace ovilar
