// The read-only HTTP endpoint: /metrics (Prometheus), / (the status page) and /status.json,
// served by Qt HttpServer on a thread of its own. The main thread only swaps the snapshot
// pointer under a short lock; it never waits on a client.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "station/export/export_auth.h"
#include "station/export/export_feed.h"
#include "station/export/export_listener.h"
#include "station/export/export_settings.h"

class QThread;

namespace txw {

struct HttpOptions {
    ListenAddress listen;
    QString user;          // basic authentication when set
    QString passwordHash;  // crypto_pwhash_str form
    QString certFile;      // TLS when set (PEM), with keyFile
    QString keyFile;
    ConnectionLimits limits;  // connections in all and per peer, handshake and request deadlines
    LoginRules login;         // remembered credentials, failures slowed and refused
    BuildInfo build;
};

HttpOptions httpOptionsOf(const ExportSettings& settings, const BuildInfo& build);

class ExportServer : public QObject {
    Q_OBJECT
public:
    explicit ExportServer(QObject* parent = nullptr);
    ~ExportServer() override;

    // Binds the address and serves from then on. False, with a message naming the address and
    // the port (or the file), when it cannot; the station goes on without the endpoint.
    bool start(const HttpOptions& options, QString* error);
    // The bound port (the one chosen by the system when asked for port 0), 0 while stopped.
    quint16 port() const { return port_; }

    // Any thread: the state the next request shows.
    void setSnapshot(const SnapshotPtr& snapshot);
    SnapshotPtr snapshot() const;

signals:
    // After each answer, from the server's thread: the path asked for and the status sent.
    void requestServed(const QString& path, int status);

private:
    struct Shared;
    class Worker;
    std::shared_ptr<Shared> shared_;
    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;  // lives on the thread
    Worker* worker_ = nullptr;
    quint16 port_ = 0;
};

}  // namespace txw
