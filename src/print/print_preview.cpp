/*
 * Shows a report before printing and lets its template be edited beside a live preview.
 * ShowPrintJob picks one of two modal dialogs: the preview, from which the report is printed or
 * saved as PDF, or the template editor. In both, a QPrintPreviewWidget asks for its pages by
 * signal and a PrintDocument paints them on the printer it is given. Page setup, preview and
 * printing share one printer object per dialog, so a choice made in one step holds for the next.
 * In the editor, typed text is expanded into a new document first and the preview is refreshed
 * after that.
 */
#include "print_preview.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/interaction.h"
#include "common/platform.h"
#include "common/theme_icon.h"
#include "common/utils.h"

namespace ovilar {

namespace {

// File names offered for the PDF export: the title without characters file systems refuse.
QString suggestedPdfName(const QString& title) {
    // An untitled report still needs a file name, hence the fixed word.
    QString name = title.isEmpty() ? QStringLiteral("Ergebnismeldung") : title;
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    // Control characters are replaced as well. "Verein A/B: Finale" becomes "Verein A_B_ Finale",
    // so a slash in the title cannot turn into a folder.
    for (QChar& c : name)
        if (refused.contains(c) || c < QLatin1Char(' '))
            c = QLatin1Char('_');
    return QDir::home().filePath(name + QStringLiteral(".pdf"));
}

// The lambda keeps the pointer and reads the document at every request, so the document must stay
// at its address as long as the preview can ask. Its content may change in between, which the
// editor makes use of. Printing through the widget raises the same signal, so screen and paper
// come from the same paint() call.
void connectPainting(QPrintPreviewWidget* preview, const PrintDocument* document) {
    QObject::connect(
        preview, &QPrintPreviewWidget::paintRequested, preview, [document](QPrinter* printer) {
            if (!document->paint(*printer))
                interaction().showError(QStringLiteral("Der Druck konnte nicht gestartet werden."));
        });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TfrDruckvorschau::TfrDruckvorschau(const PrintDocument& document, int copies, QWidget* parent)
    : QDialog(parent), document_(document), printer_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("TfrDruckvorschau"));
    setWindowTitle(QStringLiteral("Vorschau: ") + document_.title());
    // Set before the preview widget is created, so its first pages already have the A4 layout and
    // its margins.
    printer_.setPageLayout(PrintDocument::DefaultPageLayout());
    printer_.setCopyCount(copies);
    printer_.setDocName(document_.title());

    // Drucken, SeiteEinrichten and PdfExport reach their system dialogs through these three
    // callables and rely just on the result: false or an empty file name means cancelled. The
    // first two dialogs write the user's choices into the printer they are given.
    printDialog = [](QPrinter& printer, QWidget* owner) {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    pageSetupDialog = [](QPrinter& printer, QWidget* owner) {
        QPageSetupDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    pdfFileDialog = [](QWidget* owner, const QString& suggested) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Als PDF speichern"), suggested,
                                            QStringLiteral("PDF-Dateien (*.pdf)"));
    };

    auto* bar = new QToolBar;
    acDrucken = AddToolAction(bar, "acDrucken", QStringLiteral("Drucken"), "document-print",
                              QStyle::SP_DialogOkButton);
    acSeiteEinrichten = AddToolAction(bar, "acSeiteEinrichten", QStringLiteral("Seite einrichten"),
                                      "document-page-setup", QStyle::SP_FileDialogDetailedView);
    acPdfExport = AddToolAction(bar, "acPdfExport", QStringLiteral("Als PDF speichern"),
                                "document-save-as", QStyle::SP_DialogSaveButton);
    bar->addSeparator();
    acZoomOut = AddToolAction(bar, "acZoomOut", QStringLiteral("Verkleinern"), "zoom-out",
                              QStyle::SP_ArrowDown);
    acZoom100 = AddToolAction(bar, "acZoom100", QStringLiteral("Originalgröße"), "zoom-original",
                              QStyle::SP_FileDialogListView);
    acZoomIn =
        AddToolAction(bar, "acZoomIn", QStringLiteral("Vergrößern"), "zoom-in", QStyle::SP_ArrowUp);
    acSeitenbreite = AddToolAction(bar, "acSeitenbreite", QStringLiteral("Seitenbreite"),
                                   "zoom-fit-width", QStyle::SP_TitleBarMaxButton);
    bar->addSeparator();
    acErsteSeite = AddToolAction(bar, "acErsteSeite", QStringLiteral("Erste Seite"), "go-first",
                                 QStyle::SP_MediaSkipBackward);
    acVorherigeSeite = AddToolAction(bar, "acVorherigeSeite", QStringLiteral("Vorherige Seite"),
                                     "go-previous", QStyle::SP_MediaSeekBackward);
    lbSeite = new QLabel;
    lbSeite->setObjectName(QStringLiteral("lbSeite"));
    // Keeps the buttons beside the label from shifting while the page numbers change their width.
    lbSeite->setMinimumWidth(110);
    lbSeite->setAlignment(Qt::AlignCenter);
    bar->addWidget(lbSeite);
    acNaechsteSeite = AddToolAction(bar, "acNaechsteSeite", QStringLiteral("Nächste Seite"),
                                    "go-next", QStyle::SP_MediaSeekForward);
    acLetzteSeite = AddToolAction(bar, "acLetzteSeite", QStringLiteral("Letzte Seite"), "go-last",
                                  QStyle::SP_MediaSkipForward);
    bar->addSeparator();
    QAction* close = AddToolAction(bar, "acSchliessen", QStringLiteral("Schließen"), "window-close",
                                   QStyle::SP_DialogCloseButton);

    // The widget works on printer_ itself, not on a copy, so what the print and page setup dialogs
    // change there applies to it.
    preview = new QPrintPreviewWidget(&printer_);
    connectPainting(preview, &document_);
    preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    preview->setZoomFactor(1.0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(preview, 1);
    resize(900, 1000);

    connect(acDrucken, &QAction::triggered, this, [this] { RunGuarded([this] { Drucken(); }); });
    connect(acSeiteEinrichten, &QAction::triggered, this,
            [this] { RunGuarded([this] { SeiteEinrichten(); }); });
    connect(acPdfExport, &QAction::triggered, this,
            [this] { RunGuarded([this] { PdfExport(); }); });
    connect(acZoomIn, &QAction::triggered, preview, [this] { preview->zoomIn(); });
    connect(acZoomOut, &QAction::triggered, preview, [this] { preview->zoomOut(); });
    // Page-width mode fits the scale to the window. Going back to CustomZoom ends that, so the
    // factor 1.0 stays when the window is resized.
    connect(acZoom100, &QAction::triggered, preview, [this] {
        preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        preview->setZoomFactor(1.0);
    });
    connect(acSeitenbreite, &QAction::triggered, preview, [this] { preview->fitToWidth(); });
    connect(acErsteSeite, &QAction::triggered, this, [this] { showPage(1); });
    // At the first page this asks for page 0 and the next-page action may ask for one past the
    // end; showPage() brings both back into range.
    connect(acVorherigeSeite, &QAction::triggered, this, [this] { showPage(currentPage() - 1); });
    connect(acNaechsteSeite, &QAction::triggered, this, [this] { showPage(currentPage() + 1); });
    connect(acLetzteSeite, &QAction::triggered, this, [this] { showPage(pageCount()); });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    // The page count can change without showPage(), for instance after a page setup, so the label
    // also follows the widget's own signal.
    connect(preview, &QPrintPreviewWidget::previewChanged, this,
            &TfrDruckvorschau::updatePageLabel);
    updatePageLabel();
}

int TfrDruckvorschau::currentPage() const {
    return preview->currentPage();
}

int TfrDruckvorschau::pageCount() const {
    return preview->pageCount();
}

// With 3 pages, a request for page 4 shows page 3 and one for page 0 shows page 1. While there are
// no pages, qMax keeps the upper bound at 1, because qBound needs a maximum that is not below the
// minimum.
void TfrDruckvorschau::showPage(int page) {
    preview->setCurrentPage(qBound(1, page, qMax(1, pageCount())));
    updatePageLabel();
}

// On page 3 of 3 the two backward actions are enabled and the two forward ones disabled; a report
// of one page disables all four.
void TfrDruckvorschau::updatePageLabel() {
    lbSeite->setText(QStringLiteral("Seite %1 von %2").arg(currentPage()).arg(pageCount()));
    acErsteSeite->setEnabled(currentPage() > 1);
    acVorherigeSeite->setEnabled(currentPage() > 1);
    acNaechsteSeite->setEnabled(currentPage() < pageCount());
    acLetzteSeite->setEnabled(currentPage() < pageCount());
}

// The dialog has already put printer, copies and page range into printer_ when print() runs, so
// nothing has to be handed over.
void TfrDruckvorschau::Drucken() {
    if (printDialog(printer_, this))
        preview->print();
}

// A new paper size or margin moves the page breaks. updatePreview() requests painting again, and
// PrintDocument lays the report out afresh for the changed printer.
void TfrDruckvorschau::SeiteEinrichten() {
    if (pageSetupDialog(printer_, this))
        preview->updatePreview();
}

// The PDF takes over the page layout of printer_, so a page setup made in the preview counts for
// the file too. An empty name means the file dialog was cancelled and nothing is written.
void TfrDruckvorschau::PdfExport() {
    const QString file = pdfFileDialog(this, suggestedPdfName(document_.title()));
    if (file.isEmpty())
        return;
    QString error;
    if (!document_.writePdf(file, printer_.pageLayout(), error))
        interaction().showError(error);
}

// ---------------------------------------------------------------------------------------------

TfrFormularEditor::TfrFormularEditor(const PrintJob& job, QWidget* parent)
    : QDialog(parent),
      job_(job),
      printer_(QPrinter::HighResolution),
      tmPreview_(new QTimer(this)),
      document_(QString(), job.content.title) {
    setObjectName(QStringLiteral("TfrFormularEditor"));
    setWindowTitle(QStringLiteral("Formular bearbeiten: ") + job_.templatePath);
    printer_.setPageLayout(PrintDocument::DefaultPageLayout());

    edVorlage = new QPlainTextEdit;
    edVorlage->setObjectName(QStringLiteral("edVorlage"));
    edVorlage->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edVorlage->setLineWrapMode(QPlainTextEdit::NoWrap);
    edVorlage->setPlainText(job_.templateText);
    // Marks the loaded text as the unchanged state that isModified() compares with, so closing
    // without an edit asks nothing.
    edVorlage->document()->setModified(false);

    preview = new QPrintPreviewWidget(&printer_);
    // document_ has no content yet. UpdatePreview() later assigns to this same object, so the
    // pointer handed over here stays valid.
    connectPainting(preview, &document_);
    preview->fitToWidth();

    lbMeldung = new QLabel;
    lbMeldung->setObjectName(QStringLiteral("lbMeldung"));
    lbMeldung->setWordWrap(true);
    // Messages can quote names from the template. As plain text, any markup in them is shown
    // literally and not rendered.
    lbMeldung->setTextFormat(Qt::PlainText);

    btSpeichern = new QPushButton(QStringLiteral("Speichern"));
    btSchliessen = new QPushButton(QStringLiteral("Schließen"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbMeldung, 1);
    buttons->addWidget(btSpeichern);
    buttons->addWidget(btSchliessen);

    auto* splitter = new QSplitter;
    splitter->addWidget(edVorlage);
    splitter->addWidget(preview);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1400, 900);

    // The preview follows the text after a short pause in typing, not on every key.
    tmPreview_->setSingleShot(true);
    // Each change restarts the running timer: with keys at 0, 300 and 600 ms the preview is
    // renewed once, at about 1000 ms.
    tmPreview_->setInterval(400);
    connect(tmPreview_, &QTimer::timeout, this, &TfrFormularEditor::UpdatePreview);
    connect(edVorlage, &QPlainTextEdit::textChanged, tmPreview_, qOverload<>(&QTimer::start));
    connect(btSpeichern, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { Speichern(); }); });
    connect(btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    // The template was loaded before textChanged was connected, so the timer has not started and
    // the first preview is requested directly.
    UpdatePreview();
}

bool TfrFormularEditor::isModified() const {
    return edVorlage->document()->isModified();
}

// Stops a waiting timer, since this run already covers the current text. An expansion error ends
// the run before document_ changes; unknown names are just reported in another colour, and the
// preview is still renewed.
void TfrFormularEditor::UpdatePreview() {
    tmPreview_->stop();
    const TemplateExpansion expansion = job_.expand(edVorlage->toPlainText());
    if (!expansion.error.isEmpty()) {
        // The last good preview stays while the text is being fixed.
        lbMeldung->setText(expansion.error);
        lbMeldung->setStyleSheet(QStringLiteral("color: #b00000;"));
        return;
    }
    lbMeldung->setText(expansion.unknownNames.isEmpty()
                           ? QString()
                           : QStringLiteral("Unbekannte Namen: ") +
                                 expansion.unknownNames.join(QStringLiteral(", ")));
    lbMeldung->setStyleSheet(QStringLiteral("color: #a05000;"));
    // The assignment must come before updatePreview(), because painting reads document_ and would
    // otherwise show the previous text.
    document_ = PrintDocument(expansion.html, job_.content.title);
    preview->updatePreview();
}

// Returns true only when the file was written. The limit counts UTF-8 bytes, not characters:
// "Größe" has 5 characters but 7 bytes. A template of exactly kMaxTemplateBytes is accepted.
bool TfrFormularEditor::Speichern() {
    const QByteArray bytes = edVorlage->toPlainText().toUtf8();
    if (bytes.size() > kMaxTemplateBytes) {
        interaction().showError(
            QStringLiteral("Die Formularvorlage ist zu groß (höchstens %1 Bytes).")
                .arg(kMaxTemplateBytes));
        return false;
    }
    if (const QString error = WriteWholeFile(job_.templatePath, bytes); !error.isEmpty()) {
        // Both values go into one arg() call, so a "%2" inside the path is not taken for the place
        // of the error text.
        interaction().showError(
            QStringLiteral("Die Formularvorlage %1 kann nicht gespeichert werden: %2")
                .arg(job_.templatePath, error));
        return false;
    }
    // Reached only after a successful write; after a failure the text still counts as modified and
    // closing asks again.
    edVorlage->document()->setModified(false);
    return true;
}

// Decides for reject() whether the editor may go. Unchanged text passes without a question, and an
// answer other than Yes drops the edits. After Yes the result of Speichern() counts, so a failed
// save keeps the editor open with its text.
bool TfrFormularEditor::mayClose() {
    if (!isModified())
        return true;
    const auto answer = interaction().ask(
        QStringLiteral("Die Formularvorlage wurde geändert.\r\nÄnderungen speichern?"),
        Interaction::Buttons::YesNo, Interaction::Answer::Yes);
    return answer != Interaction::Answer::Yes || Speichern();
}

// The close button, Escape and the window frame all lead here, so each of them passes the question
// about unsaved changes.
void TfrFormularEditor::reject() {
    if (mayClose())
        QDialog::reject();
}

// ---------------------------------------------------------------------------------------------

bool EditorKeysHeld() {
    // Reads the keys at the moment of the call, and both must be down.
    return IsCtrlDown() && IsAltDown();
}

// `editorRequested` must hold a function, since calling an empty std::function throws; it is asked
// once, before anything else. The editor branch comes before the expansion, so a template that
// fails to expand can still be opened and corrected.
void ShowPrintJob(QWidget* parent, const PrintJob& job,
                  const std::function<bool()>& editorRequested) {
    if (editorRequested()) {
        TfrFormularEditor editor(job, parent);
        editor.exec();
        return;
    }
    // Here an expansion error means no preview window at all. Unknown names are not reported on
    // this path, and the report is shown regardless.
    const TemplateExpansion expansion = job.expand();
    if (!expansion.error.isEmpty()) {
        interaction().showError(expansion.error);
        return;
    }
    TfrDruckvorschau preview(PrintDocument(expansion.html, job.content.title), job.copies, parent);
    preview.exec();
}

}  // namespace ovilar
