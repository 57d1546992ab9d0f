// The messages between the HTML view and its browser program (TarnavelWebView), over a socket
// pair the view makes and the program gets as descriptor kBrowserChannelFd. Each message is a
// 4-byte length (little-endian) of what follows, a byte naming the message and its fields in
// QDataStream form; LibraryFailed, sent by the program's main when the engine's library does not
// load, is bare UTF-8.
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QObject>

#include <functional>

class QLocalSocket;

inline constexpr int kBrowserChannelFd = 3;
inline constexpr char kBrowserProgram[] = "TarnavelWebView";
// The largest width or height of a picture, in pixels of the screen; a larger one is not sent.
inline constexpr int kLargestBrowserFrame = 4096;
// A message longer than this is not sent, and one announced longer ends the channel: four times
// the largest reply the HTTP client takes (a page, and its text in UTF-8), and over four times
// the largest picture.
inline constexpr quint32 kLongestBrowserMessage = 256u << 20;

enum class BrowserMessage : quint8 {
    // To the program.
    Resize = 1,  // int width, int height
    Put,         // int port, QByteArray page (UTF-8): served at the port until dropped
    Drop,        // int port
    Load,        // QUrl
    PlainText,   // int request: answered by Text
    Mouse,       // int type, QPointF position, int button, int buttons, int modifiers
    Wheel,       // QPointF position, QPoint pixels, QPoint angle, int buttons, int modifiers
    Key,         // int type, int key, int modifiers, QString text, bool repeat, quint32 scan code,
                 // quint32 virtual key, quint32 native modifiers
    Focus,       // bool in
    Leave,       // the mouse left the view
    FrameTaken,  // the last frame was taken: the next may come
    // From the program.
    LibraryFailed = 64,  // why the engine's library did not load (UTF-8)
    Loaded,              // QUrl
    Drawn,               // QUrl, bool beyond the view
    RendererPid,         // qint64
    RendererGone,        // the page's renderer ended abnormally
    Text,                // int request, QByteArray (UTF-8)
    Link,                // QUrl: a link the user followed, to be handled by the view
    Frame,  // int width, int height, double pixels per unit, QByteArray rows (ARGB32 premultiplied)
    Cursor,  // int shape
    Copied,  // QByteArray (UTF-8): what the user copied from the page, for the clipboard
    Tip,     // QString: the tooltip of what the mouse is over (empty: none)
};

// One end of the channel, on the thread that made it.
class CBrowserChannel : public QObject {
public:
    // Takes the connected socket's descriptor.
    explicit CBrowserChannel(int fd, QObject* parent = nullptr);
    ~CBrowserChannel() override;

    template <class... Fields> bool Send(BrowserMessage type, const Fields&... fields)
    {
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        (out << ... << fields);
        return SendBytes(type, payload);
    }
    // False when the message is longer than kLongestBrowserMessage: it is not sent.
    bool SendBytes(BrowserMessage type, const QByteArray& payload);
    // The bytes written and not yet taken by the socket.
    qint64 Pending() const;
    // Reads the messages that have arrived (also done as they arrive).
    void ReadAll();
    // Reads every message the other end has sent so far, without waiting for the event loop.
    void Drain();

    // Each message, its fields to be read from the stream.
    std::function<void(BrowserMessage, QDataStream&)> received;
    // The other end closed, or a message was not a message: nothing more is read.
    std::function<void()> closed;

private:
    void Close();

    QLocalSocket* socket;
    QByteArray input;
    bool open = true;
};
