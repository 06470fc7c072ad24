#pragma once

#include <QDialog>
#include <functional>

#include "db/shooter_statistics.h"

class QAction;
class QChartView;
class QLineSeries;
class QPrinter;
class QStandardItemModel;
class QTableView;
class QValueAxis;

namespace ovilar {

// "Statistik": the shooters of the logged-in club with their rounds, average and best, and the
// rings per round of the chosen shooter as a chart, which can be printed with the shooter's
// rounds or saved as a picture. The list has the focus; Escape closes.
class TfrStatistik : public QDialog {
    Q_OBJECT
public:
    TfrStatistik(Tdm1& dm, QWidget* parent = nullptr);  // throws DatabaseError

    const QList<ShooterStatistics>& statistics() const { return statistics_; }
    // The chosen shooter; nullptr when the club has none.
    const ShooterStatistics* selectedShooter() const;

    // Draws the title, the chart and the rounds of the chosen shooter on `printer`; false when
    // the printer could not be started.
    bool Print(QPrinter& printer);
    // Writes the chart as a PNG file, whole or not at all: the German reason when it failed,
    // empty on success.
    QString SaveChartImage(const QString& fileName) const;

    // The print dialog on `printer`; true when the user prints. Tests put their own in.
    std::function<bool(QPrinter& printer, QWidget* owner)> printDialog;

    QTableView* grSchuetzen;    // the club's shooters
    QTableView* grDurchgaenge;  // the rounds of the chosen shooter
    QChartView* chartView;
    QAction* acDrucken;
    QAction* acBildSpeichern;

private:
    void showShooter(int row);
    void drucken();
    void bildSpeichern();

    QString verein_;
    QList<ShooterStatistics> statistics_;
    QStandardItemModel* schuetzenModel_;
    QStandardItemModel* durchgaengeModel_;
    QValueAxis* axisDurchgang_;
    QValueAxis* axisRinge_;
};

// Shows "Statistik" for the logged-in club of `dm` until it is closed.
void ShowStatistik(QWidget* owner, Tdm1& dm);

}  // namespace ovilar
