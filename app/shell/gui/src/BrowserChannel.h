// The messages between the HTML view and its browser program (TarnavelWebView), over a socket
// pair the view makes and the program gets as descriptor kBrowserChannelFd. Each message is a
// 4-byte length (little-endian) of what follows, a byte naming the message and its fields in
// QDataStream form; LibraryFailed, sent by the program's main when the engine's library does not
// load, is bare UTF-8. Each end bounds each kind of message it takes, read from the header before
// the body (the header of an answer to a request holds the request's number too, the first field
// of its payload): a message over its bound ends the channel unread.
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QElapsedTimer;
class QSocketNotifier;
class QTimer;

inline constexpr int kBrowserChannelFd = 3;
inline constexpr char kBrowserProgram[] = "TarnavelWebView";
// The largest width or height of a picture, in pixels of the screen; a larger one is not sent.
inline constexpr int kLargestBrowserFrame = 4096;
// A message longer than this is not sent, and one announced longer ends the channel: four times
// the largest reply the HTTP client takes (a page, and its text in UTF-8), and over four times
// the largest picture.
inline constexpr quint32 kLongestBrowserMessage = 256u << 20;
// The most messages the view takes within any kFloodWindowMs: a page's pictures, addresses,
// cursors and tooltips, even under a mouse that never rests, come at a few hundred a second.
inline constexpr qint64 kMostMessages = 20000;
// The most bytes of messages that come unasked the view takes within any kFloodWindowMs: a page's
// addresses of megabytes, told loaded and drawn a few times, come far under it.
inline constexpr qint64 kMostUnaskedBytes = 256 << 20;
inline constexpr qint64 kFloodWindowMs = 2000;
// The most bytes that may wait for the other end while it takes none of them for
// kLongestUnreadMs: the input of half a minute of a mouse that never rests comes under it; a page
// larger than it waits as long as the other end goes on taking it.
inline constexpr qint64 kMostWaitingBytes = 1 << 20;
inline constexpr qint64 kLongestUnreadMs = 10000;
// The longest address the engine takes (its own limit), in bytes as encoded.
inline constexpr qint64 kLongestBrowserUrl = 2 << 20;
// The longest tooltip sent and shown, in characters.
inline constexpr qsizetype kLongestBrowserTip = 4096;
// The longest reason the program's main gives why the engine's library did not load.
inline constexpr qint64 kLongestLibraryFailure = 8192;
// A picture's fields before its rows: width, height, pixels per unit, the rows' length.
inline constexpr qint64 kFrameFieldsBytes = 20;

// The longest text (UTF-8) of a page of the size given, as the renderer reads or copies it: its
// markup becomes shorter text, though a letter may triple in upper case.
inline qint64 LongestPageText(qint64 pageBytes)
{
    return 4 * pageBytes + (64 << 10);
}

// The fields of an address in a message.
inline qint64 UrlFieldBytes()
{
    return 4 + kLongestBrowserUrl;
}

enum class BrowserMessage : quint8 {
    // To the program.
    Resize = 1,  // int width, int height
    Put,         // int port, QByteArray page (UTF-8): served at the port until dropped
    Drop,        // int port
    Load,        // QUrl
    PlainText,   // int request, qint64 longest: answered by Text, of at most longest bytes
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
    Text,                // int request, QByteArray (UTF-8): the answer to PlainText
    Link,                // QUrl: a link the user followed, to be handled by the view
    Frame,  // int width, int height, double pixels per unit, QByteArray rows (ARGB32 premultiplied)
    Cursor,  // int shape
    Copied,  // QByteArray (UTF-8): what the user copied from the page, for the clipboard
    Tip,     // QString: the tooltip of what the mouse is over (empty: none)
};

// The kinds of message that answer a request of the other end: their payload begins with the
// request's number (an int), which the channel reads with the header, so that an answer to no
// request is refused before its body.
inline bool AnswersARequest(BrowserMessage type)
{
    return type == BrowserMessage::Text;
}

// The name of the kind of message, for the log.
const char* BrowserMessageName(BrowserMessage type);

// The longest message of each kind the program takes from the view.
qint64 LongestToProgram(BrowserMessage type);

// One end of the channel, on the thread that made it. Each message is read straight into its
// own buffer once its header was found within its bound; the bytes and the time spent reading at
// one turn of the event loop are limited, so that a stream of messages leaves the thread its
// other work, and a stream that does not stop (far more messages, or bytes, within the last
// couple of seconds than a page causes) ends the channel. What it sends waits for the other end
// as long as that end goes on taking it: with stalled set, more than kMostWaitingBytes of which it
// took nothing for kLongestUnreadMs ends the channel too.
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
    // Reads what has arrived, up to about the bytes given and for a few milliseconds at most,
    // without waiting (also done as messages arrive).
    void ReadAvailable(qint64 budget);
    // When the header of the message being received arrived, in milliseconds of the clock.
    qint64 Arrived() const { return arrived; }
    // The number of the request the message being received answers, read with its header (a
    // kind that AnswersARequest); none for another kind, or a payload too short to hold one.
    std::optional<qint32> Request() const { return request; }
    // The monotonic clock, in milliseconds.
    static qint64 Now();
    // Ends the channel for a message the other end should not have sent: nothing more is read.
    void Fault();

    // The clock the messages are timed by, in milliseconds: Now() unless set (by a test).
    std::function<qint64()> clock;
    // The longest payload of a message of the kind taken now; negative: none of the kind is
    // taken now. Asked with each header, before the message's body is read; unset, every kind
    // is taken up to kLongestBrowserMessage.
    std::function<qint64(BrowserMessage)> longest;
    // A message over its bound (its kind, its announced length and the bound; a negative bound:
    // none of the kind is taken now), before the channel ends.
    std::function<void(BrowserMessage, qint64 length, qint64 most)> refused;
    // Each message, with its payload (the receiver may keep it).
    std::function<void(BrowserMessage, QByteArray&)> received;
    // The other end closed, or a message was not a message: nothing more is read.
    std::function<void()> closed;
    // Whether the message of the kind whose header came is unasked (not one for each time this
    // end, or its user, asked for one), asked with each header after longest: the bytes of those
    // announced within a while are bounded, as the number of all messages is. Unset, only the
    // number is.
    std::function<bool(BrowserMessage)> unasked;
    // More messages, or more bytes unasked, came within a while than the other end can have
    // cause for, before the channel ends: their number and those bytes, as this end read them
    // (what the socket held unread when the while began is counted as it is read).
    std::function<void(qint64 count, qint64 bytes)> flooded;
    // The other end took none of the more than kMostWaitingBytes waiting for it for
    // kLongestUnreadMs (counted from when it was first heard from: an end still starting is not
    // held to it), before the channel ends: the bytes waiting and the milliseconds. Unset, what
    // waits is not bounded (the program's end: what it sends, the view asked for).
    std::function<void(qint64 waiting, qint64 unreadMs)> stalled;
    // A reading turn ended (the messages read in it were all received).
    std::function<void()> turnEnded;

private:
    qint64 Clock() const { return clock ? clock() : Now(); }
    void ReadFor(qint64 budget, const QElapsedTimer& turn);
    // The bytes of the header of the message being received: its length and kind, and the number
    // of the request it answers for a kind that answers one.
    int HeaderSize() const;
    // Judges the message whose header came by its bound, then counts it: whether its body is to
    // be read (else the channel was ended).
    bool TakeHeader();
    // Counts the message whose header came, of the kind and announced length given: whether the
    // stream is over its bound (the channel is then ended).
    bool Flooded(BrowserMessage type, qint64 length);
    void Close();
    void Write();
    // Ends the channel when the other end has taken nothing of what waits for too long; else
    // looks again when it would be too long.
    void CheckWaiting();

    int fd;
    QSocketNotifier* reader;
    QSocketNotifier* writer;
    QTimer* unread;
    unsigned char header[9] = {};
    int headerRead = 0;
    QByteArray body;
    qsizetype bodyRead = 0;
    qint64 arrived = 0;
    std::optional<qint32> request;
    bool heard = false;    // a message of the other end's has come
    qint64 lastTaken = 0;  // the socket last took bytes (or they began to wait), by the clock
    // The arrival and the bytes counted of each message of the last while, oldest first, and
    // the sum of those bytes.
    std::deque<std::pair<qint64, qint64>> recent;
    qint64 recentBytes = 0;
    QByteArray output;  // written as the socket takes it
    qsizetype outputAt = 0;
    bool open = true;
};
