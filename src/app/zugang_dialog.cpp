/*
 * Shows the login window, hands the entries to the rules object logic_ and passes the result to
 * the caller. The constructor builds the controls and prefills the numbers; FormShow fills the
 * file list at every show. The "Anmelden" button and Enter in the password field share one path,
 * through acAnmeldenExecute to CheckLogin, and a true result closes the dialog as accepted. The
 * list selection reaches logic_ as it changes, the other fields when a login is tried. While the
 * dialog lives, its port replaces the installed interaction port, so status texts land in its
 * status bar.
 */
#include "zugang_dialog.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "common/utils.h"

namespace ovilar {

namespace {

constexpr int kClientWidth = 367;
constexpr int kClientHeight = 246;

}  // namespace

TPasswortEdit::TPasswortEdit(QWidget* parent) : QLineEdit(parent) {
    // The echo mode does the masking; the style sheet below merely picks the character, where 35
    // is the code of "#". Without this line the typed text would be readable.
    setEchoMode(QLineEdit::Password);
    // The style decides the mask character; the style sheet property overrides it for this
    // field alone, and no typed character is shown even for a moment.
    setStyleSheet(QStringLiteral(
        "QLineEdit { lineedit-password-character: 35; lineedit-password-mask-delay: 0; }"));
}

// While the dialog lives, status texts of the login rules go to its status bar; everything
// else goes on to the port that was installed before.
class TfrZugang::StatusPort : public Interaction {
public:
    // Members are initialised in declaration order, so inner_ is bound to the old port before
    // setInteraction() installs this one. The other way round, inner_ would be this object and
    // each forwarded call would recurse without end.
    explicit StatusPort(TfrZugang& dialog)
        : dialog_(dialog), inner_(interaction()), previous_(setInteraction(this)) {}
    // Puts back exactly what setInteraction() returned, so ports have to be removed in the reverse
    // order of their installation.
    ~StatusPort() override { setInteraction(previous_); }
    StatusPort(const StatusPort&) = delete;
    StatusPort& operator=(const StatusPort&) = delete;

    void showInfo(const QString& text) override { inner_.showInfo(text); }
    void showMessage(const QString& text) override { inner_.showMessage(text); }
    void showError(const QString& text) override { inner_.showError(text); }
    Answer ask(const QString& text, Buttons buttons, Answer defaultAnswer) override {
        return inner_.ask(text, buttons, defaultAnswer);
    }
    Answer inputNumber(const QString& title, const QString& prompt, int& value) override {
        return inner_.inputNumber(title, prompt, value);
    }
    void beep() override { inner_.beep(); }
    void showStatus(const QString& text) override { dialog_.setStatusText(text); }

private:
    TfrZugang& dialog_;
    Interaction& inner_;
    Interaction* previous_;
};

TfrZugang::TfrZugang(Tdm1& dm, const QString& databaseServerPath, QWidget* parent)
    : QDialog(parent), logic_(dm, databaseServerPath) {
    setObjectName(QStringLiteral("frZugang"));
    setWindowTitle(QStringLiteral("Programm-Anmeldung"));
    // CustomizeWindowHint drops the default title bar set, leaving just the title, system menu and
    // close button named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Only the width is final: FormShow sets the height again from logic_.height().
    setFixedSize(kClientWidth, kClientHeight);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // Transparent stand-ins of the final size until the theme's pictures come (paintEvent).
    const QSize iconSize(32, 32);
    QPixmap blank(iconSize);
    blank.fill(Qt::transparent);
    acBeenden = new QAction(QIcon(blank), QStringLiteral("Beenden"), this);
    acBeenden->setObjectName(QStringLiteral("acBeenden"));
    acAnmelden = new QAction(QIcon(blank), QStringLiteral("Anmelden"), this);
    acAnmelden->setObjectName(QStringLiteral("acAnmelden"));
    // A row of tool buttons that looks like a tool bar: a QToolBar's extension button reads its
    // picture through every image format plugin, which cost the start more than the rest of
    // the dialog.
    tbZugang = new QWidget(this);
    tbZugang->setObjectName(QStringLiteral("tbZugang"));
    auto* buttons = new QHBoxLayout(tbZugang);
    const int margin = style()->pixelMetric(QStyle::PM_ToolBarItemMargin) +
                       style()->pixelMetric(QStyle::PM_ToolBarFrameWidth);
    buttons->setContentsMargins(margin, margin, margin, margin);
    buttons->setSpacing(style()->pixelMetric(QStyle::PM_ToolBarItemSpacing));
    for (QAction* action : {acBeenden, acAnmelden}) {
        auto* button = new QToolButton(tbZugang);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        // Clicking a button leaves the focus in the field being edited, and the Tab and Enter
        // chain runs through the input controls alone.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(iconSize);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    main->addWidget(tbZugang);

    auto* eingabe = new QHBoxLayout;
    eingabe->setContentsMargins(9, 6, 9, 6);
    eingabe->setSpacing(12);
    auto* felder = new QGridLayout;
    felder->setHorizontalSpacing(8);
    felder->setVerticalSpacing(4);
    edVereinNr = new TNumEdit(this);
    edVereinNr->setObjectName(QStringLiteral("edVereinNr"));
    edMannschaftNr = new TNumEdit(this);
    edMannschaftNr->setObjectName(QStringLiteral("edMannschaftNr"));
    edPasswort = new TPasswortEdit(this);
    edPasswort->setObjectName(QStringLiteral("edPasswort"));
    const struct {
        const char* caption;
        QLineEdit* field;
    } rows[] = {
        {"VereinNr", edVereinNr}, {"MannschaftNr", edMannschaftNr}, {"Passwort", edPasswort}};
    int row = 0;
    for (const auto& entry : rows) {
        auto* label = new QLabel(QString::fromUtf8(entry.caption), this);
        label->setBuddy(entry.field);
        felder->addWidget(label, row, 0);
        felder->addWidget(entry.field, row, 1);
        ++row;
    }
    eingabe->addLayout(felder, 1);

    rgZugriff = new QGroupBox(QStringLiteral("Zugriff über"), this);
    rgZugriff->setObjectName(QStringLiteral("rgZugriff"));
    auto* zugriff = new QVBoxLayout(rgZugriff);
    rbLokal = new QRadioButton(QStringLiteral("Lokal"), rgZugriff);
    rbLokal->setObjectName(QStringLiteral("rbLokal"));
    rbNetzwerk = new QRadioButton(QStringLiteral("Netzwerk"), rgZugriff);
    rbNetzwerk->setObjectName(QStringLiteral("rbNetzwerk"));
    // One button is checked from the start, and as siblings in the same group box the two exclude
    // each other, so a choice exists at every login.
    rbLokal->setChecked(true);
    zugriff->addWidget(rbLokal);
    zugriff->addWidget(rbNetzwerk);
    eingabe->addWidget(rgZugriff);
    main->addLayout(eingabe);

    pnDatenbank = new QWidget(this);
    pnDatenbank->setObjectName(QStringLiteral("pnDatenbank"));
    auto* datenbank = new QVBoxLayout(pnDatenbank);
    datenbank->setContentsMargins(9, 3, 9, 6);
    lbDatenbank =
        new QLabel(QStringLiteral("Auf welcher Datenbank wollen Sie sich anmelden?"), pnDatenbank);
    lbDatenbank->setObjectName(QStringLiteral("lbDatenbank"));
    QFont underlined = lbDatenbank->font();
    underlined.setUnderline(true);
    lbDatenbank->setFont(underlined);
    flDatenbank = new QListWidget(pnDatenbank);
    flDatenbank->setObjectName(QStringLiteral("flDatenbank"));
    flDatenbank->setSelectionMode(QAbstractItemView::SingleSelection);
    datenbank->addWidget(lbDatenbank);
    datenbank->addWidget(flDatenbank, 1);
    main->addWidget(pnDatenbank, 1);
    // Takes the free height while the list is hidden, so the status bar stays at the bottom.
    main->addStretch(0);

    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    stStatus_ = new QLabel(sbStatus);
    stStatus_->setObjectName(QStringLiteral("stStatus"));
    sbStatus->addWidget(stStatus_, 1);
    main->addWidget(sbStatus);

    // Enter follows this chain too, since eventFilter moves the focus with focusNextPrevChild().
    setTabOrder(edVereinNr, edMannschaftNr);
    setTabOrder(edMannschaftNr, edPasswort);
    setTabOrder(edPasswort, rbLokal);
    setTabOrder(rbLokal, rbNetzwerk);
    setTabOrder(rbNetzwerk, flDatenbank);

    connect(acBeenden, &QAction::triggered, this, &QDialog::reject);
    connect(acAnmelden, &QAction::triggered, this, &TfrZugang::acAnmeldenExecute);
    connect(flDatenbank, &QListWidget::itemSelectionChanged, this,
            &TfrZugang::flDatenbankSelectionChanged);

    // Key preview: the dialog sees every key press of its controls first.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The port writes into stStatus_, so it is installed after that label has been created.
    statusPort_ = std::make_unique<StatusPort>(*this);

    // Only the two numbers are carried over into fields. The password is what remains to be typed,
    // hence the focus there.
    logic_.ReadPrefill();
    edVereinNr->setNumber(logic_.VereinNr);
    edMannschaftNr->setNumber(logic_.MannschaftNr);
    edPasswort->setFocus();
}

// Defined here because unique_ptr needs the complete StatusPort to delete it, and the header only
// declares that class. statusPort_ is the last member and so is destroyed first: the previous port
// is back before logic_ and the child widgets go.
TfrZugang::~TfrZugang() = default;

QString TfrZugang::statusText() const {
    return stStatus_->text();
}

void TfrZugang::setStatusText(const QString& text) {
    stStatus_->setText(text);
}

void TfrZugang::showEvent(QShowEvent* event) {
    // Runs before the base class handler and at every show event, not just the first, so the list
    // is read again and the window centred anew each time.
    FormShow();
    QDialog::showEvent(event);
}

// The first picture taken from the desktop's icon theme makes Qt read the theme, which costs
// more than building the rest of the dialog. The dialog is the first thing the program shows,
// so its toolbar pictures follow right after its first paint; nothing moves when they come.
void TfrZugang::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!themeIconsPending_)
        return;
    // Cleared before the timer is started, so that further paints, including those the new icons
    // cause, do not schedule the work again.
    themeIconsPending_ = false;
    // A zero timer fires once control is back in the event loop, after this paint event has
    // returned. With the dialog as context object the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        acBeenden->setIcon(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
        acAnmelden->setIcon(ThemeIcon("dialog-password", QStyle::SP_DialogOkButton));
    });
}

void TfrZugang::FormShow() {
    // Comes first because the entries, selection, visibility and height below are all read from
    // logic_ after this call.
    logic_.ListDatabases();
    {
        // Clearing a list with a selected row would otherwise run flDatenbankSelectionChanged,
        // which would store -1 in logic_ before selectedIndex() is read below.
        const QSignalBlocker blocker(flDatenbank);
        flDatenbank->clear();
        flDatenbank->addItems(logic_.files());
        if (logic_.selectedIndex() >= 0)
            flDatenbank->setCurrentRow(logic_.selectedIndex());
        else
            flDatenbank->clearSelection();
    }
    pnDatenbank->setVisible(logic_.showsFileList());
    // Has to precede the centring, which works with the resulting frame size.
    setFixedSize(kClientWidth, logic_.height());

    // With a parent, the dialog opens on the parent's screen, otherwise on its own.
    const QWidget* anchor = parentWidget() ? parentWidget() : this;
    if (const QScreen* screen = anchor->screen()) {
        // The frame counts too, so that the window as a whole sits in the middle.
        QRect frame(QPoint(0, 0), frameGeometry().size());
        // The available area leaves out panels and docks. Example: for an area of 1920 x 1080 at
        // (0, 0) the centre is (959, 539), and a frame of 367 x 246 gets its top left corner at
        // (776, 417).
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrZugang::flDatenbankSelectionChanged() {
    const QList<QListWidgetItem*> selected = flDatenbank->selectedItems();
    // The list is filled from logic_.files() in order, so a row is also the index into that list;
    // -1 stands for no selection.
    logic_.setSelectedIndex(selected.isEmpty() ? -1 : flDatenbank->row(selected.first()));
}

bool TfrZugang::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Both Enter keys are consumed here and reach neither the control nor QDialog. From
        // edVereinNr, Enter goes to edMannschaftNr, then to edPasswort, where the next one
        // triggers the login; Shift+Enter steps backwards, except in edPasswort, where it logs in
        // as well.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == edPasswort)
                acAnmelden->trigger();
            else
                focusNextPrevChild(!key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrZugang::CheckLogin() {
    // The rules see the fields as they are at this moment, so each new attempt picks up corrected
    // entries.
    logic_.VereinNr = edVereinNr->number();
    logic_.MannschaftNr = edMannschaftNr->number();
    logic_.Passwort = edPasswort->text();
    logic_.Zugriff = rbNetzwerk->isChecked() ? AccessMode::Netzwerk : AccessMode::Lokal;
    try {
        return logic_.CheckLogin();
    } catch (const DatabaseError& error) {
        ShowError(error);
    } catch (const std::exception& error) {
        interaction().showError(QString::fromUtf8(error.what()));
    }
    return false;
}

void TfrZugang::acAnmeldenExecute() {
    // On false the dialog stays open with its fields unchanged, ready for another attempt.
    if (CheckLogin())
        accept();
}

bool ShowZugang(QWidget* parent, Tdm1& dm, int& vereinNr, int& mannschaftNr, QString& kurzname,
                const TdmINI* ini) {
    // The path is copied into a QString of its own, so the temporary TdmINI may end with this
    // statement.
    const QString serverPath = ini ? ini->DatabaseServerPath : TdmINI().DatabaseServerPath;
    TfrZugang dialog(dm, serverPath, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog object outlives exec(), so the reference stays valid, and its status port is
    // still installed while StoreLogin() runs.
    const TZugang& logic = dialog.logic();
    logic.StoreLogin();
    vereinNr = logic.VereinNr;
    mannschaftNr = logic.MannschaftNr;
    kurzname = logic.kurzname();
    return true;
}

}  // namespace ovilar
