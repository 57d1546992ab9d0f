#include "BrowserChannel.h"

#include <QLocalSocket>
#include <QtEndian>

CBrowserChannel::CBrowserChannel(int fd, QObject* parent)
    : QObject(parent), socket(new QLocalSocket(this))
{
    socket->setSocketDescriptor(fd);
    socket->setReadBufferSize(0);
    connect(socket, &QLocalSocket::readyRead, this, [this] { ReadAll(); });
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        ReadAll();
        Close();
    });
}

CBrowserChannel::~CBrowserChannel()
{
    open = false;
    socket->disconnect(this);
}

bool CBrowserChannel::SendBytes(BrowserMessage type, const QByteArray& payload)
{
    if (!open)
        return true;  // the other end is gone: nothing waits for it
    if (quint64(payload.size()) + 1 > kLongestBrowserMessage)
        return false;
    QByteArray message(5, '\0');
    qToLittleEndian<quint32>(quint32(payload.size() + 1), message.data());
    message[4] = char(type);
    message.append(payload);
    socket->write(message);
    return true;
}

qint64 CBrowserChannel::Pending() const
{
    return socket->bytesToWrite();
}

void CBrowserChannel::ReadAll()
{
    if (!open)
        return;
    input.append(socket->readAll());
    qsizetype at = 0;
    while (open && input.size() - at >= 5) {
        const quint32 length = qFromLittleEndian<quint32>(input.constData() + at);
        if (length == 0 || length > kLongestBrowserMessage) {
            Close();
            return;
        }
        if (input.size() - at - 4 < qsizetype(length))
            break;
        const auto type = BrowserMessage(quint8(input[at + 4]));
        const QByteArray payload = input.mid(at + 5, length - 1);
        at += 4 + length;
        QDataStream in(payload);
        if (received)
            received(type, in);  // may close the channel or delete its owner's state
    }
    if (open)
        input.remove(0, at);
}

void CBrowserChannel::Drain()
{
    while (open && socket->waitForReadyRead(0)) { }
    ReadAll();
}

void CBrowserChannel::Close()
{
    if (!open)
        return;
    open = false;
    input.clear();
    socket->abort();
    if (closed)
        closed();
}
