#pragma once

#include <QDialog>
#include <QPrinter>
#include <functional>

#include "print/print_document.h"
#include "print/print_report.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPushButton;
class QTimer;

namespace ovilar {

// The preview of a report, from which the user prints: zoom, page navigation, print with the
// copies preset, page setup, export as PDF.
class TfrDruckvorschau : public QDialog {
    Q_OBJECT
public:
    TfrDruckvorschau(const PrintDocument& document, int copies, QWidget* parent = nullptr);

    QPrinter& printer() { return printer_; }
    int currentPage() const;
    int pageCount() const;

    // Dialogs the window opens; tests put their own in. Each returns whether to go on.
    std::function<bool(QPrinter&, QWidget*)> printDialog;
    std::function<bool(QPrinter&, QWidget*)> pageSetupDialog;
    // The file to export to; empty when the user cancelled.
    std::function<QString(QWidget*, const QString& suggested)> pdfFileDialog;

    QPrintPreviewWidget* preview;
    QLabel* lbSeite;
    QAction* acDrucken;
    QAction* acSeiteEinrichten;
    QAction* acPdfExport;
    QAction* acZoomIn;
    QAction* acZoomOut;
    QAction* acZoom100;
    QAction* acSeitenbreite;
    QAction* acErsteSeite;
    QAction* acVorherigeSeite;
    QAction* acNaechsteSeite;
    QAction* acLetzteSeite;

    void Drucken();
    void SeiteEinrichten();
    void PdfExport();

private:
    void showPage(int page);
    void updatePageLabel();

    PrintDocument document_;
    QPrinter printer_;
};

// The template editor: the template text beside a live preview with the current report's data;
// "Speichern" writes the text back to the template file.
class TfrFormularEditor : public QDialog {
    Q_OBJECT
public:
    explicit TfrFormularEditor(const PrintJob& job, QWidget* parent = nullptr);

    QPlainTextEdit* edVorlage;
    QPrintPreviewWidget* preview;
    QLabel* lbMeldung;  // syntax errors and unknown names of the text as it stands
    QPushButton* btSpeichern;
    QPushButton* btSchliessen;

    // Writes the text to the template file; false (with a message) when it could not.
    bool Speichern();
    // Expands the text now instead of after the typing pause.
    void UpdatePreview();
    bool isModified() const;

    // Closing (button, Escape, window frame) asks to save a changed text first.
    void reject() override;

private:
    bool mayClose();

    PrintJob job_;
    QPrinter printer_;
    QTimer* tmPreview_;
    PrintDocument document_;
};

// Ctrl and Alt held down while printing starts: the template editor opens instead of the preview.
bool EditorKeysHeld();

// Shows the preview of a job with its copies preset, or the template editor when
// `editorRequested` answers true at that moment.
void ShowPrintJob(QWidget* parent, const PrintJob& job,
                  const std::function<bool()>& editorRequested = EditorKeysHeld);

}  // namespace ovilar
