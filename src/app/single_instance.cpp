#include "app/single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace zorvik {

namespace {

constexpr int ANSWER_MS = 1000;
constexpr const char* RAISE = "raise\n";

}  // namespace

SingleInstance::SingleInstance(const QString& data_folder, QObject* parent)
    : QObject(parent), _name(server_name(data_folder)) {}

QString SingleInstance::server_name(const QString& data_folder) {
    const QByteArray folder = QDir::cleanPath(QDir(data_folder).absolutePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("zorvik-") + QString::fromLatin1(digest);
}

bool SingleInstance::_listen() {
    if (!_server) {
        _server = new QLocalServer(this);
        // No access options: with them the socket is made elsewhere and renamed into place, which would
        // silently replace a running start's socket instead of failing.
        connect(_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* caller = _server->nextPendingConnection()) {
                connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
                emit activation_requested();
            }
        });
    }
    return _server->listen(_name);
}

bool SingleInstance::_hand_over() {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(ANSWER_MS)) return false;
    socket.write(RAISE);
    socket.flush();
    socket.waitForBytesWritten(ANSWER_MS);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim() {
    if (_listen()) return true;
    if (_hand_over()) return false;
    // Nobody answers: the name was left behind by a start that did not end cleanly.
    QLocalServer::removeServer(_name);
    // Even when listening fails for another reason, this start goes on; the store's own lock still keeps
    // a second writer out.
    _listen();
    return true;
}

}  // namespace zorvik
