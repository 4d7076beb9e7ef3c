// One station per settings profile. The first station on a profile holds a lock file beside
// its settings and answers on a local socket named from the profile; a second one started on
// the same profile asks the first to bring its window up and then exits with a plain message
// instead of opening the serial port a second time. A lock left by a station that was killed
// does not count: its process is gone, and the next station takes the lock over.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace txw {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Unclaimed,     // acquire() not called yet
        First,         // this is the station of the profile
        RaisedOther,   // another station runs on the profile and brought its window up
        OtherRunning,  // another station runs on the profile and did not answer
    };

    // `settingsFile`: the profile's settings file (SettingsStore::path()).
    explicit SingleInstance(const QString& settingsFile, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only station on the profile: the lock is held until this object
    // goes, and requests of later stations arrive as raiseRequested(). False when another
    // station holds the profile; message() then says what happened. Waits at most a few
    // seconds for the other station's answer (before this station shows anything).
    bool acquire();

    Outcome outcome() const { return outcome_; }
    // The plain sentence for the operator when acquire() returned false.
    QString message() const { return message_; }

    QString lockPath() const { return lockPath_; }
    // The local socket the first station listens on (a path in the user's runtime folder).
    QString serverName() const { return serverName_; }

signals:
    // A later station on the same profile (and of the same user) asked for the window.
    void raiseRequested();

private:
    bool lockProfile();
    void listen();
    void answer(class QLocalSocket* peer);
    bool askFirstToRaise();

    QString settingsFile_;
    QString lockPath_;
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    Outcome outcome_ = Outcome::Unclaimed;
    QString message_;
};

}  // namespace txw
