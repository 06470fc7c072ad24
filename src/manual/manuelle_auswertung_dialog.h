#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "db/dataset_model.h"
#include "manual/manual_evaluation.h"

class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolBar;

namespace ovilar {

// The manual evaluation dialog: a shooter's shots tallied per ring value, in one pass or in
// precision and duel, with the sums against the season's limits. The rules live in
// ManualEvaluation; this window shows them and turns keys and buttons into its operations.
class TfrManuelleAuswertung : public QDialog {
    Q_OBJECT
public:
    // Creates the window and opens the row queries of the season's passes.
    TfrManuelleAuswertung(Tdm1& dm, const QString& schuetze, int ergebnismeldungId,
                          bool zehntelwertung, QWidget* parent = nullptr);
    ~TfrManuelleAuswertung() override;

    ManualEvaluation& evaluation() { return evaluation_; }
    // The grid of a pass; nullptr for a pass the season does not have.
    DatasetGrid* grid(Durchgang pass) const { return passes_[int(pass)].grid; }

    // Colours of the sum fields.
    static QColor Colour(SumColour colour);

    QLabel* liSchuetze = nullptr;
    QStackedWidget* pcSeiten = nullptr;
    QAction* acBeenden = nullptr;
    QAction* acUebernehmen = nullptr;
    QAction* acVerwerfen = nullptr;
    QLineEdit* edGesamtSchuss = nullptr;
    QLineEdit* edGesamtRinge = nullptr;
    QLineEdit* edPraezisionSchuss = nullptr;
    QLineEdit* edPraezisionRinge = nullptr;
    QLineEdit* edDuellSchuss = nullptr;
    QLineEdit* edDuellRinge = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PassWidgets {
        DatasetGrid* grid = nullptr;
        DatasetTableModel* model = nullptr;
        QAction* insert = nullptr;
        QAction* remove = nullptr;
        QAction* post = nullptr;
        QAction* cancel = nullptr;
    };

    QWidget* createPass(Durchgang pass);
    void ShowSums();
    void updateEditBar(Durchgang pass);
    void acBeendenExecute();
    void acUebernehmenExecute();
    void acVerwerfenExecute();
    void postRow(Durchgang pass);
    void enterInRinge(Durchgang pass);
    bool handleEnter(QWidget* target, bool shift);
    // Runs `action`; a database error is shown by the general error display.
    template <class Action>
    void guarded(Action action);

    ManualEvaluation evaluation_;
    std::array<PassWidgets, 3> passes_{};
};

// Runs the manual evaluation of one shooter modally and returns the result record: on OK the
// rings of the tally, otherwise -1 in all three numbers.
ManualEvaluationResult RunManualEvaluation(QWidget* parent, Tdm1& dm, const QString& schuetze,
                                           int ergebnismeldungId, bool zehntelwertung);

}  // namespace ovilar
