// One station per settings profile: a lock file and a local socket.
#include "station/shell/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSingleInstance, "txwatch.instance")

namespace txw {
namespace {

constexpr QByteArrayView kRaise = "raise\n";
constexpr QByteArrayView kRaised = "raised\n";
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

// The profile's identity: its settings file with links and ".." resolved where it exists.
QString profileOf(const QString& settingsFile) {
    const QFileInfo info(settingsFile);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// The user's own runtime folder ($XDG_RUNTIME_DIR, or a private one Qt makes and checks).
QString runtimeFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

// Only the same user may ask for the window: the socket is the user's alone, and the peer's
// credentials are checked as well.
bool peerIsThisUser(QLocalSocket* peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) ==
               0 &&
           credentials.uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), settingsFile_(profileOf(settingsFile)) {
    const QFileInfo info(settingsFile_);
    lockPath_ = info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".station.lock");
    const QByteArray hash = QCryptographicHash::hash(settingsFile_.toUtf8(), QCryptographicHash::Sha256).toHex();
    serverName_ = runtimeFolder() + QStringLiteral("/txwatch-") + QString::fromLatin1(hash.left(24));
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] { answer(peer); });
            if (peer->bytesAvailable() > 0) answer(peer);
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    if (outcome_ == Outcome::First) return true;
    if (lockProfile()) {
        outcome_ = Outcome::First;
        listen();
        return true;
    }
    qint64 pid = 0;
    QString host, app;
    lock_->getLockInfo(&pid, &host, &app);
    if (askFirstToRaise()) {
        outcome_ = Outcome::RaisedOther;
        message_ = QStringLiteral("A station is already running on the settings %1; its window was brought up.")
                       .arg(settingsFile_);
    } else {
        outcome_ = Outcome::OtherRunning;
        message_ = QStringLiteral(
                       "A station is already running on the settings %1 (process %2); it did not "
                       "answer. Only one station may run on these settings.")
                       .arg(settingsFile_, QString::number(pid));
    }
    lock_.reset();
    return false;
}

// The lock beside the settings; where that folder cannot hold it (a profile the station may
// only read), one in the user's runtime folder named from the profile.
bool SingleInstance::lockProfile() {
    QDir().mkpath(QFileInfo(lockPath_).absolutePath());
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);  // stale only when its process is gone, however old
    if (lock_->tryLock(0)) return true;
    if (lock_->error() == QLockFile::LockFailedError) return false;
    qCWarning(lcSingleInstance).noquote() << QStringLiteral("cannot lock %1 (error %2); locking %3.lock instead")
                                                 .arg(lockPath_, QString::number(int(lock_->error())), serverName_);
    lockPath_ = serverName_ + QStringLiteral(".lock");
    lock_ = std::make_unique<QLockFile>(lockPath_);
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0) || lock_->error() != QLockFile::LockFailedError;
}

// Holding the lock, this station owns the name: a socket left by a killed one goes first.
void SingleInstance::listen() {
    QLocalServer::removeServer(serverName_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(serverName_))
        qCWarning(lcSingleInstance).noquote() << QStringLiteral("cannot listen on %1: error %2 %3")
                                                     .arg(serverName_, QString::number(int(server_.serverError())),
                                                          server_.errorString());
}

void SingleInstance::answer(QLocalSocket* peer) {
    if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > 64) peer->disconnectFromServer();
        return;
    }
    const QByteArray line = peer->readLine(64);
    if (line == kRaise && peerIsThisUser(peer)) {
        peer->write(kRaised.data(), kRaised.size());
        peer->flush();
        emit raiseRequested();
    }
    peer->disconnectFromServer();
}

bool SingleInstance::askFirstToRaise() {
    QLocalSocket first;
    first.connectToServer(serverName_);
    if (!first.waitForConnected(kConnectMs)) return false;
    first.write(kRaise.data(), kRaise.size());
    if (!first.waitForBytesWritten(kConnectMs)) return false;
    QByteArray reply;
    while (!reply.contains('\n') && first.waitForReadyRead(kAnswerMs)) reply += first.readAll();
    reply += first.readAll();
    return reply == kRaised;
}

}  // namespace txw
