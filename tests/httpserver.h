/*
 * Serves canned replies from tables that a test fills in. Each connection gets a plain or TLS
 * socket and a buffer that collects the request up to its blank line. The path is then looked up
 * in `redirects` first and in `routes` second, with a 404 when neither has it, and the connection
 * closes after the reply.
 */
#pragma once

#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// A small HTTP server on the loopback address for download tests: each path answers with a
// status, a body, and optionally no length or a body cut short. With a certificate it speaks
// HTTPS (self-signed, so clients that check certificates refuse it).
class HttpServer : public QTcpServer {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        // When false, the client can tell the end of the body only by the connection closing.
        bool announceLength = true;
        // The announced length stays that of the full body: with 100 bytes and cutAfter 40, the
        // header says 100 and 40 are sent. A negative value sends everything.
        int cutAfter = -1; // close the connection after this many body bytes
    };
    QHash<QString, Route> routes;
    // Paths answered with "302 Found" and this Location.
    QHash<QString, QByteArray> redirects;
    // Paths in the order they were asked for, repeats, redirected and unknown ones included.
    QStringList requested;

    // Port 0 lets the system pick a free port, so base() gives a usable address only after this
    // has succeeded.
    bool listenLocal() { return listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "https" : "http").arg(serverPort()); }

    // Makes a self-signed certificate with openssl and serves HTTPS from now on.
    bool useSelfSignedCertificate(const QTemporaryDir& dir)
    {
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        // The key is written without a passphrase (-nodes), so QSslKey can read it as it is. Both
        // files are loaded into memory here and not read again.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return false;
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return false;
        certificate_ = QSslCertificate(cert.readAll());
        key_ = QSslKey(key.readAll(), QSsl::Rsa);
        tls_ = true;
        return !certificate_.isNull() && !key_.isNull();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (tls_) {
            auto* ssl = new QSslSocket(this);
            ssl->setSocketDescriptor(descriptor);
            ssl->setLocalCertificate(certificate_);
            ssl->setPrivateKey(key_);
            ssl->startServerEncryption();
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        auto* buffer = new QByteArray;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // A request may arrive in several pieces; nothing is answered until the blank line
            // that ends its headers is in.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // "GET /a.bin HTTP/1.1" splits at its spaces, and part 1 is "/a.bin". The method is
            // not looked at.
            const QString path = QString::fromLatin1(buffer->split(' ').value(1));
            requested << path;
            if (redirects.contains(path))
                answer(socket, Route{302, QByteArray(), true, -1}, redirects.value(path));
            else
                answer(socket, routes.value(path, Route{404, "no such file", true, -1}));
        });
        connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
    }

private:
    void answer(QTcpSocket* socket, const Route& route, const QByteArray& location = QByteArray())
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + (route.status < 400 ? " OK" : " Not Found") + "\r\n";
        if (route.announceLength)
            head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        if (!location.isEmpty())
            head += "Location: " + location + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        socket->write(route.cutAfter >= 0 ? route.body.left(route.cutAfter) : route.body);
        socket->flush();
        // Qt sends what is still waiting to be written before it closes, so a large body is not
        // lost here.
        socket->disconnectFromHost();
    }

    bool tls_ = false;
    QSslCertificate certificate_;
    QSslKey key_;
};
