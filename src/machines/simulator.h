#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <functional>
#include <memory>

#include "machines/machine_reader.h"
#include "machines/timeline.h"

namespace ovilar {

class PseudoTerminal;

// How a simulated machine misbehaves. The faults hit the first transmission of every target;
// the machine's repetition is sound, so a reader that recovers gets the target all the same.
struct SimulatorOptions {
    int shotsPerTarget = 10;
    bool corruptChecksum = false;
    bool dropTerminator = false;
    bool silent = false;  // never answers
    quint32 seed = 1;
};

// One shot as the simulated machine has evaluated it.
struct SimulatedShot {
    double ringwert = 0;  // tenths
    int teiler = 0;       // 1/100 mm
    double winkel = 0;    // degrees, clockwise from the top
    int x = 0;            // 1/100 mm, to the right
    int y = 0;            // 1/100 mm, upwards
};

// A target-reading machine at the far end of the line: answers the reader's bytes as the
// machine does and sends evaluated targets with plausible shots.
class MachineSimulator {
public:
    MachineSimulator(SimulatorOptions options, const Clock& clock);
    virtual ~MachineSimulator() = default;

    static std::unique_ptr<MachineSimulator> create(MachineKind kind, SimulatorOptions options,
                                                    const Clock& clock = SystemClock());

    // Bytes from the reader.
    void received(const QByteArray& bytes);
    // Evaluates a target and sends it. False (nothing sent) when the reader has not brought the
    // machine on line yet.
    virtual bool sendTarget() = 0;
    // What the machine is doing, for the console.
    virtual QString state() const = 0;

    // The shots of the last target, as evaluated.
    const QList<SimulatedShot>& lastTarget() const { return lastTarget_; }
    Timeline& timeline() { return timeline_; }
    const SimulatorOptions& options() const { return options_; }

    std::function<void(const QByteArray&)> send;
    // A line for the console (what the machine received or did).
    std::function<void(const QString&)> report;

protected:
    enum Tags : Timeline::Tag { TagRepeat = 1 };
    // A packet waits this long for its answer before the machine repeats it.
    static constexpr qint64 kAnswerTimeoutMs = 3000;

    virtual void handleByte(char byte) = 0;
    void transmit(const QByteArray& bytes);
    void say(const QString& text) const;
    QList<SimulatedShot> evaluateTarget(int count);

    SimulatorOptions options_;
    Timeline timeline_;

private:
    QRandomGenerator random_;
    QList<SimulatedShot> lastTarget_;
};

// A simulated machine on a pseudo-terminal, for ovilar-admin simulate, the tests and the demo.
class SimulatorHost : public QObject {
    Q_OBJECT

public:
    SimulatorHost(MachineKind kind, SimulatorOptions options, QObject* parent = nullptr);
    ~SimulatorHost() override;

    bool isOpen() const;
    QString path() const;
    QString errorString() const;
    MachineSimulator& machine() { return *machine_; }

signals:
    // Every chunk in either direction (true: sent by the machine).
    void traffic(bool sentByMachine, const QByteArray& bytes);

private:
    std::unique_ptr<PseudoTerminal> terminal_;
    std::unique_ptr<MachineSimulator> machine_;
    std::unique_ptr<TimelineTimer> timer_;
};

}  // namespace ovilar
