// Servers on loopback for the alert tests: an SMTP server with STARTTLS (or implicit TLS) and
// AUTH PLAIN on a certificate the test generates, and an HTTP receiver for webhooks and pings.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

namespace txtest {

// A self-signed certificate for localhost and 127.0.0.1, made with openssl in `folder`.
struct TestCertificate {
    QString certFile;
    QString keyFile;
    QSslCertificate cert;
    QSslKey key;
    QString error;
};
TestCertificate makeCertificate(const QString& folder);

class SmtpServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Tls { StartTls, None, Implicit };
    SmtpServer(const TestCertificate& cert, Tls tls);
    // The sessions of connections still open go with the server (their sockets are its children).
    ~SmtpServer() override;

    struct Mail {
        QString from;
        QStringList to;
        QByteArray data;
        QString user;
        QString password;
        bool encrypted = false;
    };
    QList<Mail> mails;
    QStringList commands;      // every command line received, for the checks of what was said
    bool rejectLogin = false;  // answer AUTH with 535

signals:
    void mailReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Session;
    void onLine(QSslSocket* s, Session& st, const QByteArray& line);
    const TestCertificate& cert_;
    Tls tls_;
    QHash<QSslSocket*, Session*> sessions_;
};

class HttpReceiver : public QTcpServer {
    Q_OBJECT
public:
    HttpReceiver();

    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };
    QList<Request> requests;
    int status = 200;
    enum class Reply { Normal, Endless, Garbage } reply = Reply::Normal;

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;
};

}  // namespace txtest
