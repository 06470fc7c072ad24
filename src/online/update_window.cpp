/*
 * Shows the offered packages in a table and drives a PackageUpdate from two buttons, turning its
 * signals into status text and a progress bar. The constructor wires everything; after that
 * tbUpdateClick starts the run and the finished signal either leaves the dialog open for another
 * try or accepts it. One bar serves both the transfer, counted in bytes, and the apply, counted in
 * lines, so each phase sets its own range. The dialog only refers to the PackageUpdate, which must
 * outlive it.
 */
#include "update_window.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

#include "common/interaction.h"
#include "common/utils.h"
#include "online/pass_data.h"

namespace ovilar {

namespace {

const QString kClosingNotice = QStringLiteral(
    "Das Update wurde erfolgreich durchgeführt und\r\n"
    "das Programm wird sogleich automatisch beendet.\r\n"
    "Bitte starten Sie es erneut und widerholen Sie\r\n"
    "den Vorgang bis kein Update mehr ansteht.");

QPushButton* textButton(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

TfrUpdate::TfrUpdate(PackageUpdate& update, const QList<UpdateFile>& files, QWidget* parent)
    : QDialog(parent), update_(update), files_(files) {
    setObjectName(QStringLiteral("frUpdate"));
    setWindowTitle(QStringLiteral("frUpdate"));
    resize(520, 320);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>Programm und Datenupdates</b>"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Es sind die nachstehenden Updates vorhanden.")));

    sgFiles = new QTableWidget(int(files_.size()), 3);
    sgFiles->setObjectName(QStringLiteral("sgFiles"));
    sgFiles->setHorizontalHeaderLabels(
        {QStringLiteral("Datei"), QStringLiteral("Datum"), QStringLiteral("Größe")});
    sgFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgFiles->verticalHeader()->hide();
    sgFiles->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < files_.size(); ++row) {
        const UpdateFile& file = files_[row];
        sgFiles->setItem(row, 0, new QTableWidgetItem(file.name));
        sgFiles->setItem(row, 1, new QTableWidgetItem(file.date));
        sgFiles->setItem(row, 2, new QTableWidgetItem(FormatByteSize(file.size)));
    }
    sgFiles->resizeColumnsToContents();
    layout->addWidget(sgFiles, 1);

    auto* buttons = new QHBoxLayout;
    tbUpdate = textButton("tbUpdate", QStringLiteral("Updates starten"));
    tbAbbruch = textButton("tbAbbruch", QStringLiteral("Abbrechen"));
    buttons->addWidget(tbUpdate);
    buttons->addWidget(tbAbbruch);
    buttons->addStretch(1);
    // The widgets were made without a parent; adding them to the dialog's layout hands them over
    // to the dialog, which deletes them.
    layout->addLayout(buttons);
    // Enter starts the update; "Abbrechen" is reached with Tab.
    tbUpdate->setDefault(true);
    tbAbbruch->setAutoDefault(false);

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    sbSize = new QLabel;
    sbSize->setFixedWidth(200);
    sbStatus = new QLabel;
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    StatusBar1->addWidget(sbSize);
    StatusBar1->addWidget(sbStatus, 1);
    StatusBar1->addPermanentWidget(ProgressBar1, 1);
    layout->addWidget(StatusBar1);

    connect(tbUpdate, &QPushButton::clicked, this, &TfrUpdate::tbUpdateClick);
    // Only cancels the run and leaves the dialog open; closing it goes through reject().
    connect(tbAbbruch, &QPushButton::clicked, &update_, &PackageUpdate::cancel);
    connect(&update_.ftp(), &FtpDownload::status, sbStatus, &QLabel::setText);
    connect(&update_, &PackageUpdate::sizeKnown, this,
            [this](qint64 size) { sbSize->setText(QString::number(size)); });
    connect(&update_, &PackageUpdate::transferProgress, this, [this](qint64 bytes, qint64 maximum) {
        // The first report of a transfer starts the clock, so the elapsed time leaves out whatever
        // came before the first bytes were reported.
        if (!transferring_) {
            transferring_ = true;
            transfer_.start();
        }
        // The bar counts in int, so larger values stop at INT_MAX: a 3 GiB package gets the range
        // 0 to 2147483647. An unknown size of -1 becomes 0, and the range 0 to 0 makes Qt show a
        // busy bar.
        ProgressBar1->setRange(0, int(std::min<qint64>(std::max<qint64>(maximum, 0), INT_MAX)));
        ProgressBar1->setValue(int(std::min<qint64>(bytes, INT_MAX)));
        sbStatus->setText(DownloadStatusText(bytes, maximum, transfer_.elapsed()));
    });
    connect(&update_, &PackageUpdate::transferComplete, this, [this] {
        // Lets the next progress report restart the clock, so a following transfer is not timed
        // from the start of this one.
        transferring_ = false;
        sbStatus->setText(QStringLiteral("Transfer complete."));
        ProgressBar1->setRange(0, 100);
        ProgressBar1->setValue(0);
    });
    connect(&update_, &PackageUpdate::applyStarted, this, [this](int lines) {
        sbStatus->setText(PassDataProgress::statusText());
        ProgressBar1->setRange(0, std::max(lines, 0));
        ProgressBar1->setValue(0);
    });
    // A pass-data file is applied in one go on this thread: the window paints and takes input
    // (a click on "Abbrechen" ends the apply) every 50 ms, not after every line, which would
    // cost more than the line.
    connect(&update_, &PackageUpdate::applyAdvanced, this,
            [this, events = QElapsedTimer()](int line) mutable {
                if (events.isValid() && events.elapsed() < 50 && line < ProgressBar1->maximum())
                    return;
                ProgressBar1->setValue(line);
                // Clicks handled here run in the middle of the apply, so their handlers must cope
                // with an update that is still busy.
                QCoreApplication::processEvents();
                // Restarted after the events, so the time spent painting does not count towards
                // the 50 ms.
                events.start();
            });
    connect(&update_, &PackageUpdate::finished, this, [this](const QString& error) {
        // Enabled again before the outcome is looked at, so that a failed or cancelled run can be
        // repeated.
        tbUpdate->setEnabled(true);
        if (!error.isEmpty()) {
            // The status panel keeps the server's last word (a refused login, say).
            transferring_ = false;
            // The failed phase may have left a range of bytes, of lines or the busy bar; this puts
            // back the idle state.
            ProgressBar1->setRange(0, 100);
            ProgressBar1->setValue(0);
            interaction().showError(error);
            return;
        }
        sbStatus->setText(QStringLiteral("Disconnected."));
        ShowInfo(kClosingNotice);
        // Makes exec() return Accepted, which ShowUpdateDialog passes on as true; the error branch
        // above returns before it and keeps the dialog open.
        accept();
    });
}

void TfrUpdate::tbUpdateClick() {
    if (update_.busy())
        return;
    // Disabled before the start: if start() reported its end before returning, disabling
    // afterwards would undo the handler's enabling and leave the button dead.
    tbUpdate->setEnabled(false);
    update_.start(files_);
}

// Escape and the title bar's close button both arrive here through QDialog. With no update running
// the question is skipped; while one runs, any answer but Yes keeps the dialog open.
void TfrUpdate::reject() {
    // Closing the dialog ends a running update, once the user has agreed: the program ends
    // after it, and what is half fetched is gone.
    if (update_.busy() &&
        interaction().ask(QStringLiteral("Das Update läuft noch. Soll es abgebrochen werden?"),
                          Interaction::Buttons::YesNo,
                          Interaction::Answer::No) != Interaction::Answer::Yes)
        return;
    // Must come before the dialog closes, so that the run is not left going without its window.
    update_.cancel();
    QDialog::reject();
}

bool ShowUpdateDialog(QWidget* parent, PackageUpdate& update, const QList<UpdateFile>& files) {
    // The dialog lives only for this call; its end also drops its connections to update, so later
    // signals do not reach a destroyed window.
    TfrUpdate dialog(update, files, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ovilar
