/*
 * Plays the receiving end of an alert on loopback, with just enough SMTP and HTTP to record what a
 * client sends and to answer it. makeCertificate supplies the key pair the mail server encrypts
 * with. Mail bytes are gathered per connection, cut into lines and handed to onLine, which leads
 * the session through login, envelope and text and then adds the mail to a public list. The web
 * receiver waits for a whole request, records it and sends the answer the test has chosen. The
 * handlers run on the owning thread's event loop, so a test must keep that loop turning while it
 * waits.
 */
#include "tests/station/alerts/loopback_servers.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace txtest {

// Blocks while openssl runs, for up to 30 seconds. Failure is told only through the error field,
// so callers check that it is empty before they use the rest.
TestCertificate makeCertificate(const QString& folder) {
    TestCertificate c;
    c.certFile = folder + "/cert.pem";
    c.keyFile = folder + "/key.pem";
    QProcess p;
    // The key is left without a passphrase, since it is loaded below without one. Both the name
    // and the address are listed, so a client may connect by either.
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", c.keyFile, "-out", c.certFile, "-days", "2", "-subj", "/CN=localhost", "-addext",
                        "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // The wait also returns false when openssl could not be started, so a machine without it ends
    // here too.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        c.error = "openssl: " + QString::fromUtf8(p.readAllStandardError());
        return c;
    }
    QFile cf(c.certFile), kf(c.keyFile);
    cf.open(QIODevice::ReadOnly);
    kf.open(QIODevice::ReadOnly);
    c.cert = QSslCertificate(cf.readAll());
    c.key = QSslKey(kf.readAll(), QSsl::Ec);
    // A file that did not open gives no bytes and therefore a null object, so that case is caught
    // here as well.
    if (c.cert.isNull() || c.key.isNull()) c.error = "the generated certificate or key does not load";
    return c;
}

// State of one connection. The two flags decide how the next line is read. The login is kept
// beside the mail because it outlasts it: the mail is reset after each message, while the login is
// copied into every later one on the same connection.
struct SmtpServer::Session {
    QByteArray buffer;
    bool inData = false;
    bool waitingAuth = false;
    Mail mail;
    QString user, password;
};

SmtpServer::SmtpServer(const TestCertificate& cert, Tls tls) : cert_(cert), tls_(tls) {}

SmtpServer::~SmtpServer() {
    // The sockets' disconnected handlers must not reach a half-destroyed server.
    for (QSslSocket* s : sessions_.keys()) s->disconnect(this);
    qDeleteAll(sessions_);
    sessions_.clear();
}

void SmtpServer::incomingConnection(qintptr descriptor) {
    auto* s = new QSslSocket(this);
    s->setSocketDescriptor(descriptor);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert_.cert);
    conf.setPrivateKey(cert_.key);
    // The client is not asked for a certificate of its own.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    s->setSslConfiguration(conf);
    auto* st = new Session;
    sessions_.insert(s, st);
    // take() removes the entry as the session is deleted, so a late read finds none. The socket
    // itself is deleted later because it is still sending this signal.
    connect(s, &QSslSocket::disconnected, this, [this, s] {
        delete sessions_.take(s);
        s->deleteLater();
    });
    connect(s, &QSslSocket::readyRead, this, [this, s] {
        Session* st = sessions_.value(s);
        if (!st) return;
        st->buffer += s->readAll();
        qsizetype nl;
        // One read may bring several lines or part of one. From "NOOP\r\nQU" the first line is
        // handled and "QU" stays in the buffer for the next read.
        while ((nl = st->buffer.indexOf('\n')) >= 0) {
            const QByteArray line = st->buffer.left(nl + 1);
            st->buffer.remove(0, nl + 1);
            onLine(s, *st, line);
            // Handling QUIT can close the connection at once, and the disconnected handler then
            // deletes the session; going on would use a dangling pointer.
            if (!sessions_.contains(s)) return;
        }
    });
    if (tls_ == Tls::Implicit) {
        // With implicit TLS the greeting must wait for the handshake, as nothing may be sent in
        // the clear.
        connect(s, &QSslSocket::encrypted, s, [s] { s->write("220 localhost ESMTP test\r\n"); });
        s->startServerEncryption();
    } else {
        s->write("220 localhost ESMTP test\r\n");
    }
}

// The state is tested before the verb, because a line of message text such as "QUIT" must be
// stored and not obeyed.
void SmtpServer::onLine(QSslSocket* s, Session& st, const QByteArray& raw) {
    if (st.inData) {
        if (raw == ".\r\n") {
            st.inData = false;
            st.mail.encrypted = s->isEncrypted();
            st.mail.user = st.user;
            st.mail.password = st.password;
            mails << st.mail;
            // Without the reset, the next message's recipients and text would be added to this
            // one's.
            st.mail = Mail();
            s->write("250 2.0.0 Ok: queued as T1\r\n");
            emit mailReceived();
        } else {
            // The client doubles a dot at the start of a line so that it is not taken for the end
            // mark; "..x" is stored as ".x".
            st.mail.data += raw.startsWith("..") ? raw.mid(1) : raw;
        }
        return;
    }
    const QByteArray line = raw.trimmed();
    const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
    if (st.waitingAuth) {
        st.waitingAuth = false;
        // This line holds the login itself, so a fixed word is logged in its place.
        commands << "AUTH-DATA";
        // The decoded text is three parts split by NUL: an identity, the user and the password.
        // value() gives an empty string where a part is missing.
        const QList<QByteArray> parts = QByteArray::fromBase64(line).split('\0');
        st.user = QString::fromUtf8(parts.value(1));
        st.password = QString::fromUtf8(parts.value(2));
        s->write(rejectLogin ? "535 5.7.8 Authentication credentials invalid\r\n"
                             : "235 2.7.0 Authentication successful\r\n");
        return;
    }
    commands << QString::fromUtf8(verb == "AUTH" ? QByteArray("AUTH") : line);
    if (verb == "EHLO" || verb == "HELO") {
        QByteArray reply = "250-localhost\r\n";
        // STARTTLS is offered only before encryption and AUTH only after it, so a client has to
        // send EHLO again once TLS is up.
        if (tls_ == Tls::StartTls && !s->isEncrypted()) reply += "250-STARTTLS\r\n";
        if (s->isEncrypted()) reply += "250-AUTH PLAIN\r\n";
        reply += "250 SIZE 1000000\r\n";
        s->write(reply);
    } else if (verb == "STARTTLS" && tls_ == Tls::StartTls) {
        s->write("220 2.0.0 Ready to start TLS\r\n");
        // The go-ahead has to leave as plain text before the socket switches to TLS.
        s->flush();
        s->startServerEncryption();
    } else if (verb == "AUTH") {
        const QList<QByteArray> parts = line.split(' ');
        // Three parts mean the login came on the same line; otherwise 334 asks for it and the next
        // line is read as the login.
        if (parts.size() >= 3) {
            const QList<QByteArray> creds = QByteArray::fromBase64(parts[2]).split('\0');
            st.user = QString::fromUtf8(creds.value(1));
            st.password = QString::fromUtf8(creds.value(2));
            s->write(rejectLogin ? "535 5.7.8 Authentication credentials invalid\r\n"
                                 : "235 2.7.0 Authentication successful\r\n");
        } else {
            st.waitingAuth = true;
            s->write("334 \r\n");
        }
    } else if (verb == "MAIL") {
        // Takes what stands between the angle brackets: in "MAIL FROM:<a@b>" they are at 10 and
        // 14, so 3 characters are read from 11.
        st.mail.from = QString::fromUtf8(line.mid(line.indexOf('<') + 1, line.indexOf('>') - line.indexOf('<') - 1));
        s->write("250 2.1.0 Ok\r\n");
    } else if (verb == "RCPT") {
        st.mail.to << QString::fromUtf8(line.mid(line.indexOf('<') + 1, line.indexOf('>') - line.indexOf('<') - 1));
        s->write("250 2.1.5 Ok\r\n");
    } else if (verb == "DATA") {
        st.inData = true;
        s->write("354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (verb == "QUIT") {
        s->write("221 2.0.0 Bye\r\n");
        s->disconnectFromHost();
    } else if (verb == "RSET" || verb == "NOOP") {
        s->write("250 2.0.0 Ok\r\n");
    } else {
        s->write("502 5.5.2 Error: command not recognized\r\n");
    }
}

HttpReceiver::HttpReceiver() = default;

void HttpReceiver::incomingConnection(qintptr descriptor) {
    auto* s = new QTcpSocket(this);
    s->setSocketDescriptor(descriptor);
    // Shared with the handler below, so the bytes of one connection add up over several reads.
    auto buffer = std::make_shared<QByteArray>();
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
        *buffer += s->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        Request r;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line after the headers: with the headers ending at 100 and a length
        // of 20, the handler waits for 124 bytes. With no length given, the request is complete at
        // the blank line.
        if (buffer->size() < end + 4 + length) return;
        r.body = buffer->mid(end + 4, length);
        buffer->clear();
        // Recorded before the answer goes out, so a test that has seen the client's result finds
        // the request here.
        requests << r;
        emit requestReceived();
        switch (reply) {
        case Reply::Normal: {
            const QByteArray body = status < 300 ? "accepted" : "temporarily unavailable";
            s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            break;
        }
        case Reply::Endless:
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\nConnection: close\r\n\r\n");
            // Announces 100000000 bytes but sends 524288 and then closes, so the promised length
            // never arrives.
            s->write(QByteArray(512 * 1024, 'x'));
            break;
        case Reply::Garbage:
            s->write(QByteArray("\x01\x02garbage\xff\xfe\r\n\r\n", 15));
            break;
        }
        // Closes only after the pending bytes are written, so the answer is not cut off.
        s->disconnectFromHost();
    });
}

}  // namespace txtest
