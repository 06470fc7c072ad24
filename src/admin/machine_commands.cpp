/*
 * Works with the ring reading machines in two opposite roles: RunSimulate plays the machine at a
 * pseudo terminal, RunMonitor plays the program and prints what a machine delivers. Both check
 * their options before they open anything, connect callbacks and then stay in the Qt event loop
 * until something ends it, such as the --seconds timer. Several callbacks hold references to local
 * variables, so those must live as long as the loop runs. The monitor also replaces the global
 * interaction with its JSON one and has to restore the previous one on the way out.
 */
#include "admin_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <optional>

#include "common/interaction.h"
#include "common/platform.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "machines/machine_reader.h"
#include "machines/simulator.h"

namespace ovilar::admin {

namespace {

std::optional<MachineKind> machineKind(const QString& name) {
    if (name == QLatin1String("disag"))
        return MachineKind::DisagRM;
    if (name == QLatin1String("sam4000"))
        return MachineKind::SAM4000;
    if (name == QLatin1String("rika"))
        return MachineKind::RikaSag1;
    // --machine has no default, so leaving it out gives an empty name that ends here just like a
    // misspelt one.
    return std::nullopt;
}

QCommandLineOption machineOption() {
    return {QStringLiteral("machine"), QStringLiteral("Maschine: disag, sam4000 oder rika."),
            QStringLiteral("art")};
}

QCommandLineOption secondsOption() {
    return {QStringLiteral("seconds"),
            QStringLiteral("Nach so vielen Sekunden beenden (Vorgabe: nie)."), QStringLiteral("n"),
            QStringLiteral("0")};
}

// Reads a non-negative whole number option; prints the error and returns nothing otherwise.
std::optional<int> count(const QCommandLineParser& parser, const QString& name) {
    // toInt() returns 0 on failure, and 0 is a permitted value here; only ok tells "0" from "abc".
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0) {
        printError(QStringLiteral("--%1 muss eine ganze Zahl ab 0 sein.").arg(name));
        return std::nullopt;
    }
    return value;
}

std::optional<MachineKind> parseMachine(const QCommandLineParser& parser) {
    const std::optional<MachineKind> kind = machineKind(parser.value(QStringLiteral("machine")));
    if (!kind)
        printError(QStringLiteral("--machine muss disag, sam4000 oder rika sein."));
    return kind;
}

// 0 stands for no limit and must not start a timer, which would end the loop at once. The timer
// fires only inside the event loop, so this is called before exec().
void quitAfter(int seconds) {
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
}

// Two digits for each byte, separated by blanks: the bytes 2 and 31 give "02 1F".
QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The compact form holds no line breaks, and one inside a text is escaped, so a reader can rely on
// one object for each line.
void printJson(const QJsonObject& object) {
    printOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

// The monitor prints every notice as a JSON line too, so its output stays machine-readable.
class JsonInteraction : public ConsoleInteraction {
public:
    void showInfo(const QString& text) override { showMessage(text); }
    void showMessage(const QString& text) override {
        printJson(
            {{QStringLiteral("event"), QStringLiteral("message")}, {QStringLiteral("text"), text}});
    }
    // printError() goes through the interaction as well. While this object is installed, errors of
    // the command appear as JSON lines on standard output too.
    void showError(const QString& text) override {
        printJson(
            {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("text"), text}});
    }
};

QJsonObject shotJson(const TKoordinate& shot) {
    return {{QStringLiteral("ring"), shot.Ringwert},
            {QStringLiteral("teiler"), shot.Teiler},
            {QStringLiteral("teilerFaktor"), shot.TeilerFaktor},
            {QStringLiteral("x"), shot.X},
            {QStringLiteral("y"), shot.Y},
            {QStringLiteral("status"), shot.Status}};
}

// The symbolic link that names the simulator's terminal, removed when the command ends.
class TerminalLink {
public:
    // Replaces an existing link but never another kind of file. exists() follows links, so a link
    // left over from a terminal that is gone counts as not existing; it passes the test and is
    // removed below.
    bool create(const QString& link, const QString& target) {
        const QFileInfo existing(link);
        if (existing.exists() && !existing.isSymLink()) {
            printError(
                QStringLiteral("%1 gibt es schon und ist kein symbolischer Link.").arg(link));
            return false;
        }
        // The result is ignored because having nothing to remove is the normal case. If an old
        // entry stays, QFile::link() fails on it and the error is reported there.
        QFile::remove(link);
        if (!QFile::link(target, link)) {
            printError(QStringLiteral("Der Link %1 kann nicht angelegt werden.").arg(link));
            return false;
        }
        // Remembered only after success. After a refusal link_ stays empty, and the destructor
        // leaves the user's own file alone.
        link_ = link;
        return true;
    }
    ~TerminalLink() {
        if (!link_.isEmpty())
            QFile::remove(link_);
    }

private:
    QString link_;
};

}  // namespace

// The path of the terminal has to be the first line on standard output, since callers read it from
// there. For that reason the report and trace callbacks are set only after it is printed.
int RunSimulate(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption(machineOption());
    parser.addOption({QStringLiteral("shots"), QStringLiteral("Schüsse je Scheibe (Vorgabe 10)."),
                      QStringLiteral("n"), QStringLiteral("10")});
    parser.addOption(
        {QStringLiteral("every"),
         QStringLiteral("Alle n Sekunden eine Scheibe senden (Vorgabe: bei Eingabetaste)."),
         QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("corrupt-checksum"),
                      QStringLiteral("Die erste Sendung jeder Scheibe mit falscher Prüfsumme.")});
    parser.addOption({QStringLiteral("drop-terminator"),
                      QStringLiteral("Die erste Sendung jeder Scheibe ohne Endezeichen.")});
    parser.addOption({QStringLiteral("silent"), QStringLiteral("Die Maschine antwortet nie.")});
    parser.addOption({QStringLiteral("seed"),
                      QStringLiteral("Startwert der Schusslagen (Vorgabe 1)."), QStringLiteral("n"),
                      QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("link"),
         QStringLiteral("Symbolischer Link auf das Pseudo-Terminal (z. B. für ComDevice)."),
         QStringLiteral("pfad")});
    parser.addOption(
        {QStringLiteral("trace"), QStringLiteral("Jedes Byte in beiden Richtungen zeigen.")});
    parser.addOption(secondsOption());
    int status = Success;
    if (!parse(
            parser, arguments,
            QStringLiteral("Simuliert eine Ringlesemaschine an einem Pseudo-Terminal. Die erste "
                           "Zeile der Ausgabe ist der Pfad des Terminals; die Eingabetaste sendet "
                           "eine Scheibe, q beendet."),
            QString(), 0, false, status))
        return status;
    // The five values are read before the common test, so one run reports every bad value among
    // them; each helper has already printed its own message.
    const std::optional<MachineKind> kind = parseMachine(parser);
    const std::optional<int> shots = count(parser, QStringLiteral("shots"));
    const std::optional<int> every = count(parser, QStringLiteral("every"));
    const std::optional<int> seed = count(parser, QStringLiteral("seed"));
    const std::optional<int> seconds = count(parser, QStringLiteral("seconds"));
    if (!kind || !shots || !every || !seed || !seconds)
        return UsageError;
    if (*kind == MachineKind::RikaSag1 && parser.isSet(QStringLiteral("corrupt-checksum"))) {
        printError(QStringLiteral("Die RIKA SAG1 sendet keine Prüfsumme."));
        return UsageError;
    }

    SimulatorOptions options;
    options.shotsPerTarget = *shots;
    options.corruptChecksum = parser.isSet(QStringLiteral("corrupt-checksum"));
    options.dropTerminator = parser.isSet(QStringLiteral("drop-terminator"));
    options.silent = parser.isSet(QStringLiteral("silent"));
    // count() has refused negative numbers, so the cast keeps the value.
    options.seed = quint32(*seed);
    SimulatorHost host(*kind, options);
    if (!host.isOpen()) {
        printError(QStringLiteral("Kein Pseudo-Terminal: %1").arg(host.errorString()));
        return Failure;
    }
    // Declared after host and so destroyed before it: the link disappears while the terminal it
    // names still exists.
    TerminalLink link;
    if (parser.isSet(QStringLiteral("link")) &&
        !link.create(parser.value(QStringLiteral("link")), host.path()))
        return Failure;
    printOut(host.path() + u'\n');

    MachineSimulator& machine = host.machine();
    // The "# " marks remarks for people, so a program reading the output can tell them from the
    // path and the trace lines.
    machine.report = [](const QString& text) { printOut(QStringLiteral("# ") + text + u'\n'); };
    if (parser.isSet(QStringLiteral("trace")))
        QObject::connect(&host, &SimulatorHost::traffic,
                         [](bool byMachine, const QByteArray& bytes) {
                             // The direction is seen from the machine: ">" is what the machine
                             // sent, "<" what it received.
                             printOut((byMachine ? QStringLiteral("> ") : QStringLiteral("< ")) +
                                      hex(bytes) + u'\n');
                         });
    // Shared by the timer and the keyboard. When sendTarget() of the machine returns false, the
    // line shows the machine's state in place of a shot count.
    auto sendTarget = [&machine] {
        printOut(machine.sendTarget() ? QStringLiteral("# Scheibe mit %1 Schüssen gesendet\n")
                                            .arg(machine.options().shotsPerTarget)
                                      : QStringLiteral("# %1: noch keine Verbindung zum Programm\n")
                                            .arg(machine.state()));
    };
    QTimer targetTimer;
    if (*every > 0) {
        QObject::connect(&targetTimer, &QTimer::timeout, sendTarget);
        targetTimer.start(*every * 1000);
    }
    QSocketNotifier keys(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&keys, &QSocketNotifier::activated, [&] {
        char line[256];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        // Zero means end of input. A descriptor in that state stays readable, so without switching
        // the notifier off it would fire again and again.
        if (n <= 0) {  // no terminal (started in the background): only --every sends
            keys.setEnabled(false);
            return;
        }
        // One read counts as one key press, however many line breaks it holds. "q" with its line
        // break is trimmed to "q" and quits; other input, an empty line included, sends a target.
        if (QByteArray(line, n).trimmed() == "q")
            QCoreApplication::quit();
        else
            sendTarget();
    });
    // Ctrl-C and a kill end the event loop normally, so that the link of the simulator goes.
    QuitOnTermination(*QCoreApplication::instance());
    quitAfter(*seconds);
    QCoreApplication::exec();
    return Success;
}

int RunMonitor(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption(machineOption());
    parser.addOption({QStringLiteral("device"),
                      QStringLiteral("Gerät der seriellen Schnittstelle."),
                      QStringLiteral("pfad")});
    parser.addOption(
        {QStringLiteral("setup"),
         QStringLiteral("Einstellstring der DISAG RM (Vorgabe: der gespeicherte, sonst "
                        "der Standart)."),
         QStringLiteral("text")});
    parser.addOption(
        {QStringLiteral("trace"), QStringLiteral("Jedes Byte in beiden Richtungen zeigen.")});
    parser.addOption(secondsOption());
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Liest eine Ringlesemaschine ohne Datenbank und zeigt jede Lieferung "
                              "als eine JSON-Zeile."),
               QString(), 0, false, status))
        return status;
    // Both are evaluated before the test, so a wrong machine and a wrong number of seconds are
    // reported together.
    const std::optional<MachineKind> kind = parseMachine(parser);
    const std::optional<int> seconds = count(parser, QStringLiteral("seconds"));
    if (!kind || !seconds)
        return UsageError;
    const QString device = parser.value(QStringLiteral("device"));
    if (device.isEmpty()) {
        printError(QStringLiteral("--device fehlt."));
        return UsageError;
    }

    // Installed only after the option checks, so usage errors still appear as plain text. The
    // global interaction points to this local object from here on, and each later return has to
    // put the previous one back first.
    JsonInteraction json;
    Interaction* previous = setInteraction(&json);
    // With --setup the stored configuration sets are not consulted.
    const bool ownSetup = parser.isSet(QStringLiteral("setup"));
    MachineReader reader(*kind, PortSettings{0, device}, QString(),
                         ownSetup ? QString() : DisagRMIniFile());
    ReaderCore& core = reader.core();
    // Shots and error text travel in the same event. The list may be empty, and both keys are
    // still present.
    core.notifications.ShotsReceived = [](QObject*, const TKoordinatenArray& shots,
                                          const QString& error) {
        QJsonArray list;
        for (const TKoordinate& shot : shots)
            list.append(shotJson(shot));
        printJson({{QStringLiteral("event"), QStringLiteral("shots")},
                   {QStringLiteral("shots"), list},
                   {QStringLiteral("error"), error}});
    };
    // Starts without a value, which equals neither true nor false, so the first report is always
    // printed. The reports false, false, true, true give two lines, one for false and one for
    // true.
    std::optional<bool> lastConnected;
    core.notifications.ConnectionChanged = [&lastConnected](QObject*, bool connected,
                                                            const QString& name) {
        if (lastConnected == connected)
            return;  // the polling readers report every second
        lastConnected = connected;
        printJson({{QStringLiteral("event"), QStringLiteral("connection")},
                   {QStringLiteral("machine"), name},
                   {QStringLiteral("connected"), connected}});
    };
    core.notifications.StatusText = [](QObject*, const QString& text) {
        printJson(
            {{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("text"), text}});
    };
    // The direction is seen from this program: "tx" went to the machine, "rx" came from it.
    if (parser.isSet(QStringLiteral("trace")))
        QObject::connect(&reader.link(), &SerialPortLink::traffic,
                         [](bool transmitted, const QByteArray& bytes) {
                             printJson({{QStringLiteral("event"),
                                         transmitted ? QStringLiteral("tx") : QStringLiteral("rx")},
                                        {QStringLiteral("bytes"), hex(bytes)}});
                         });
    // Queued like the reader's own handling of the loss, so that its notice is printed first.
    QObject::connect(
        &reader.link(), &SerialPortLink::lost, QCoreApplication::instance(),
        [] { QCoreApplication::exit(Failure); }, Qt::QueuedConnection);

    // Asks whether the option is set, not whether it has text, so an empty --setup is passed on as
    // given and not replaced by the standard set.
    const QString setup = parser.isSet(QStringLiteral("setup"))
                              ? parser.value(QStringLiteral("setup"))
                              : BuildSetupString(DisagRMConfigSet::Standart());
    // disagRM() gives null when another machine is read, so the setup text matters only for the
    // DISAG RM. The lambda keeps its own copy of the text.
    if (TfrDisagRM* disag = reader.disagRM())
        disag->RunDisagRMConfig = [setup] {
            return setup;
        };  // no dialog here; shots go out as read
    // The callbacks are in place before the port opens, so that events raised while opening are
    // printed too.
    core.OpenComPort();
    // Whether opening worked is read from the link. Without this return the command would wait in
    // the event loop for a port it does not have.
    if (!reader.link().isOpen()) {
        setInteraction(previous);
        return Failure;
    }
    // The login needs the open port and is made only for the DISAG RM.
    if (TfrDisagRM* disag = reader.disagRM())
        disag->MachineLogin();
    // Ctrl-C and a kill end the event loop normally, so that the reader sends its closing byte.
    QuitOnTermination(*QCoreApplication::instance());
    quitAfter(*seconds);
    // An ordinary quit gives 0, a lost port the Failure passed to exit(); the value becomes the
    // exit status of the command.
    const int result = QCoreApplication::exec();
    // Skipped when the port is already closed. It runs before the interaction is restored, so
    // notices shown while stopping still come out as JSON.
    if (reader.link().isOpen())
        reader.StopAndWait();
    setInteraction(previous);
    return result;
}

}  // namespace ovilar::admin
