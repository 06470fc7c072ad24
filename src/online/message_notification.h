#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QToolButton;

namespace ovilar {

// The messages a notification offers, one of them current. A picture whose text is offered too
// is part of that message; the text is what opens.
class NotificationEntries {
public:
    // Adds the names not offered yet (files of the message folder), in their order.
    void Add(const QStringList& fileNames);

    int count() const { return static_cast<int>(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }
    int position() const { return position_; }  // 0-based; -1 when empty
    QString current() const;                    // the current message's file name
    QStringList entries() const { return entries_; }

    // "Nachricht 2 von 3"; empty when there is nothing to show.
    QString positionText() const;
    bool hasNext() const { return position_ + 1 < count(); }
    bool hasPrevious() const { return position_ > 0; }
    void Next();
    void Previous();
    // Removes the current message from the offer (never the file); the one after it becomes
    // current, or the one before when it was the last.
    void RemoveCurrent();

private:
    QStringList entries_;
    int position_ = -1;
};

// A small window in the bottom-right corner of the screen, always on top, that fades in and
// stays until it is closed: it announces newly fetched messages one at a time.
class MessageNotification : public QWidget {
    Q_OBJECT
public:
    explicit MessageNotification(QWidget* parent = nullptr);

    // Shows the given messages (names in the message folder); adds them to those shown while
    // the window is open. An empty list shows nothing.
    void ShowMessages(const QStringList& fileNames);

    const NotificationEntries& entries() const { return entries_; }

    QWidget* pnNachricht;  // name and date of the current message; a click opens it
    QLabel* lbName;
    QLabel* lbDatum;
    QLabel* lbPosition;
    QToolButton* btVorherige;
    QToolButton* btNaechste;
    QToolButton* btLoeschen;
    QToolButton* btSchliessen;
    QPropertyAnimation* fadeIn;

signals:
    // The user clicked the message: the viewer is to show this file.
    void openRequested(const QString& fileName);
    // The window closed (by its button or because its last message was removed).
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateView();
    void placeInCorner();
    void removeCurrent();

    NotificationEntries entries_;
};

}  // namespace ovilar
