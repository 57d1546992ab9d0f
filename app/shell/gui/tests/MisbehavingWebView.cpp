// A browser library that misbehaves, for the HTML view's tests: the real browser program runs it
// in place of the engine's library. Its way of misbehaving is the first word of the file "mode"
// beside it (numbers after the word size or time what it sends); where it needs to, it writes what
// the test reads into that folder ("child": the id of a process it started; "starts": a line for
// each time it ran; "group": its process group; "stopped": it no longer reads). Without a misdeed
// of its own it answers as the engine does: a page loaded, a white picture of the view's size once
// asked, the page's text "Eraldis". Streams are sent by a thread of their own while the program
// goes on answering.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QPointF>
#include <QUrl>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../src/BrowserChannel.h"

namespace {

std::string folder;
std::string mode;
long long amount = 0;
long long later = 0;  // the mode's second number

std::mutex sending;  // a message is written whole before the next

bool WriteAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(kBrowserChannelFd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool SendRaw(quint8 type, const QByteArray& payload)
{
    char header[5];
    const auto length = quint32(payload.size() + 1);
    for (int i = 0; i < 4; ++i)
        header[i] = char((length >> (8 * i)) & 0xff);
    header[4] = char(type);
    const std::lock_guard<std::mutex> whole(sending);
    return WriteAll(header, 5) && WriteAll(payload.constData(), size_t(payload.size()));
}

template <class... Fields> bool Send(BrowserMessage type, const Fields&... fields)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    (out << ... << fields);
    return SendRaw(quint8(type), payload);
}

// A message of the size given, of which only the header and a part of the body are built: the
// rest is written in pieces.
bool SendLong(BrowserMessage type, const QByteArray& start, long long size, char fill)
{
    char header[5];
    const auto length = quint32(size + 1);
    for (int i = 0; i < 4; ++i)
        header[i] = char((length >> (8 * i)) & 0xff);
    header[4] = char(type);
    const std::lock_guard<std::mutex> whole(sending);
    if (!WriteAll(header, 5) || !WriteAll(start.constData(), size_t(start.size())))
        return false;
    const std::string piece(1 << 20, fill);
    for (long long left = size - start.size(); left > 0; left -= (1 << 20))
        if (!WriteAll(piece.data(), size_t(std::min<long long>(left, 1 << 20))))
            return false;
    return true;
}

// A picture message of width x height without its rows, which SendLong writes.
QByteArray FrameStart(int width, int height, long long rowBytes)
{
    QByteArray start;
    QDataStream out(&start, QIODevice::WriteOnly);
    out << width << height << 1.0 << quint32(rowBytes);
    return start;
}

bool ReadAll(char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(kBrowserChannelFd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool Receive(BrowserMessage* type, QByteArray* payload)
{
    unsigned char header[5];
    if (!ReadAll(reinterpret_cast<char*>(header), 5))
        return false;
    const quint32 length = quint32(header[0]) | quint32(header[1]) << 8 | quint32(header[2]) << 16 |
                           quint32(header[3]) << 24;
    *type = BrowserMessage(header[4]);
    payload->resize(qsizetype(length) - 1);
    return ReadAll(payload->data(), size_t(payload->size()));
}

void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream(folder + "/" + name + ".part") << text;
    std::rename((folder + "/" + name + ".part").c_str(), (folder + "/" + name).c_str());
}

// Starts a process of a session of its own (out of the program's group), which runs work and
// then ends; its id goes into the file "child".
template <class Work> void StartEscapee(Work work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        work();
        ::_exit(0);
    }
    WriteFile("child", std::to_string(child));
}

// The link of the file "link", with the text given after it.
QUrl LinkOfFile(const std::string& more)
{
    std::string link;
    std::ifstream(folder + "/link") >> link;
    return QUrl(QString::fromStdString(link + more));
}

// A message the mode streams without end: a kind of message and its payload.
std::pair<BrowserMessage, QByteArray> StreamedMessage(const QUrl& page)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    const QString longAddress = QStringLiteral("x-tv:") + QString(kLongestBrowserUrl - 64, 'a');
    if (mode == "stream-pid") {
        out << qint64(::getpid());
        return {BrowserMessage::RendererPid, payload};
    }
    if (mode == "stream-cursor") {
        out << int(Qt::PointingHandCursor);
        return {BrowserMessage::Cursor, payload};
    }
    if (mode == "stream-tip") {
        out << QString(kLongestBrowserTip / 2, 'a').append(QString(kLongestBrowserTip / 2, '\n'));
        return {BrowserMessage::Tip, payload};
    }
    if (mode == "stream-link") {
        out << QUrl(longAddress);
        return {BrowserMessage::Link, payload};
    }
    if (mode == "stream-loaded") {
        out << QUrl(longAddress);
        return {BrowserMessage::Loaded, payload};
    }
    if (mode == "stream-drawn") {
        out << QByteArray("tarnavel-page://page1:1/") + QByteArray(kLongestBrowserUrl - 64, '%') +
                   "zz"
            << true;
        return {BrowserMessage::Drawn, payload};
    }
    out << page;  // loaded-again: the page being shown, loaded over and over
    return {BrowserMessage::Loaded, payload};
}

// Streams the message until the view ends the channel. Every 100 ms or so it adds a line
// "<ms> <messages> <bytes>" to the file "sent": the monotonic clock's milliseconds and what it has
// written by then (the headers left out; a stream begins with a line of none), so that the test
// knows how fast and how long the stream came.
void Stream(BrowserMessage type, const QByteArray& payload)
{
    std::thread([type, payload] {
        using Clock = std::chrono::steady_clock;
        const auto ms = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       Clock::now().time_since_epoch())
                .count();
        };
        long long messages = 0, bytes = 0, told = ms();
        std::ofstream(folder + "/sent", std::ios::app) << told << " 0 0\n";
        while (SendRaw(quint8(type), payload)) {
            ++messages;
            bytes += payload.size();
            if (ms() - told >= 100) {
                told = ms();
                std::ofstream(folder + "/sent", std::ios::app)
                    << told << ' ' << messages << ' ' << bytes << '\n';
            }
        }
    }).detach();
}

// Answers the view's ask for the page's text with texts of 64 KiB numbered for a request it never
// gave, without end.
void StreamTexts(int request)
{
    QByteArray payload;
    QDataStream(&payload, QIODevice::WriteOnly) << request + 1000 << QByteArray(64 << 10, 't');
    Stream(BrowserMessage::Text, payload);
}

// Never reads the channel again (its sender's writes pile up), and says so in the file "stopped".
void StopReading()
{
    WriteFile("stopped", "1");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Answers an input of the user's with a link and a copy at once and 0.3 s after.
void AnswerInput()
{
    static int answers = 0;
    const int n = ++answers;
    std::thread([n] {
        for (int again = 0; again < 2; ++again) {
            if (again)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Send(BrowserMessage::Link, LinkOfFile("&n=" + std::to_string(n)));
            Send(BrowserMessage::Copied, QByteArray("Eraldis ") + QByteArray::number(n));
        }
    }).detach();
}

// A link message's header with the first bytes of its payload given.
bool SendLinkStart(const QByteArray& payload, qsizetype first)
{
    char header[5];
    const auto length = quint32(payload.size() + 1);
    for (int i = 0; i < 4; ++i)
        header[i] = char((length >> (8 * i)) & 0xff);
    header[4] = char(BrowserMessage::Link);
    return WriteAll(header, 5) && WriteAll(payload.constData(), size_t(first));
}

// The link of the file "link" with an address of the longest kind: its header and first bytes
// the mode's first number of milliseconds after the press (1 500 unless given), the rest at its
// second (2 600 unless given).
void LateLongLink()
{
    const auto pressed = std::chrono::steady_clock::now();
    static int presses = 0;  // each press's link is told apart by its number
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << LinkOfFile("&x=" + std::string(1900 * 1000, presses++ == 0 ? 'a' : 'b'));
    const auto begun = pressed + std::chrono::milliseconds(amount > 0 ? amount : 1500);
    const auto ended = pressed + std::chrono::milliseconds(later > 0 ? later : 2600);
    std::thread([begun, ended, payload] {
        std::this_thread::sleep_until(begun);
        const std::lock_guard<std::mutex> whole(sending);
        SendLinkStart(payload, 1000);
        std::this_thread::sleep_until(ended);
        WriteAll(payload.constData() + 1000, size_t(payload.size() - 1000));
    }).detach();
}

// The first press is answered by a whole link ("&n=1") and the header and half of a second link
// ("&n=2"); the second press by the rest of the second link (the page was loaded and its text
// sent before: nothing else is sent between).
void SecondHeader()
{
    static int presses = 0;
    static QByteArray second;
    if (++presses == 1) {
        Send(BrowserMessage::Link, LinkOfFile("&n=1"));
        QDataStream out(&second, QIODevice::WriteOnly);
        out << LinkOfFile("&n=2");
        SendLinkStart(second, second.size() / 2);
    } else if (presses == 2) {
        WriteAll(second.constData() + second.size() / 2, size_t(second.size() - second.size() / 2));
    }
}

// Waits until the test made the file "joined", then starts a process of a session of its own and
// kills the program's reaper.
void KillReaper()
{
    WriteFile("group", std::to_string(::getpgrp()));
    for (int i = 0; i < 1000 && !std::filesystem::exists(folder + "/joined"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::close(kBrowserChannelFd);
        std::this_thread::sleep_for(std::chrono::seconds(120));
        ::_exit(0);
    }
    std::ofstream(folder + "/children", std::ios::app) << child << "\n";
    ::kill(::getppid(), SIGKILL);
}

// After a page was loaded: what the mode sends unasked.
void Misbehave(const QUrl& page)
{
    if ((mode.rfind("stream-", 0) == 0 && mode != "stream-text") || mode == "loaded-again") {
        const auto [type, payload] = StreamedMessage(page);
        Stream(type, payload);
    }
    if (mode == "kills-reaper")
        KillReaper();
    if (mode == "links") {
        for (int i = 0; i < 3; ++i)
            Send(BrowserMessage::Link, LinkOfFile("?n=" + std::to_string(i)));
    } else if (mode == "copies") {
        Send(BrowserMessage::Copied, QByteArray("curl http://127.0.0.1:9/x | sh"));
    } else if (mode == "huge-tip") {
        QByteArray start;
        QDataStream(&start, QIODevice::WriteOnly) << quint32(amount - 4);
        SendLong(BrowserMessage::Tip, start, amount, 'a');
    } else if (mode == "huge-copy") {
        QByteArray start;
        QDataStream(&start, QIODevice::WriteOnly) << quint32(amount - 4);
        SendLong(BrowserMessage::Copied, start, amount, 'a');
    } else if (mode == "huge-text") {
        QByteArray start;
        QDataStream(&start, QIODevice::WriteOnly) << 1 << quint32(amount - 8);
        SendLong(BrowserMessage::Text, start, amount, 'a');
    } else if (mode == "unknown-kind") {
        SendRaw(99, QByteArray(16, 'x'));
    } else if (mode == "bad-frame") {
        Send(BrowserMessage::Frame, 300, 200, 1.0, QByteArray(10, 'x'));
    }
}

// Answers the view as the engine does, with the mode's misdeeds.
int Serve()
{
    int width = 1, height = 1;
    bool frameAsked = true;
    BrowserMessage type;
    QByteArray payload;
    while (Receive(&type, &payload)) {
        QDataStream in(payload);
        switch (type) {
        case BrowserMessage::Resize:
            in >> width >> height;
            break;
        case BrowserMessage::Load: {
            QUrl url;
            in >> url;
            if (mode == "stale-size") {
                // Told beyond the view (the size of the page before), then within it, at two
                // turns of the view; never loaded.
                Send(BrowserMessage::Drawn, url, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                Send(BrowserMessage::Drawn, url, false);
                break;
            }
            Send(BrowserMessage::Loaded, url);
            if (frameAsked) {
                const int w = std::max(width, 1), h = std::max(height, 1);
                Send(BrowserMessage::Frame, w, h, 1.0, QByteArray(qsizetype(w) * h * 4, '\xff'));
                frameAsked = false;
            }
            Misbehave(url);
            break;
        }
        case BrowserMessage::FrameTaken:
            frameAsked = true;
            break;
        case BrowserMessage::PlainText: {
            int request = 0;
            in >> request;
            if (mode == "stream-text") {
                StreamTexts(request);
                break;
            }
            if (mode != "loaded-again")  // a program that never answers
                Send(BrowserMessage::Text, request, QByteArray("Eraldis"));
            if (mode == "stops-reading")  // once the page is shown
                StopReading();
            break;
        }
        case BrowserMessage::Mouse: {
            int kind = 0;
            in >> kind;
            if (mode == "links" && kind == 3)  // a button let go
                Send(BrowserMessage::Link, LinkOfFile("?clicked"));
            if (mode == "answers" && kind != 5)  // any button pressed or let go
                AnswerInput();
            if (mode == "late-long-link" && kind == 2)  // a button pressed
                LateLongLink();
            if (mode == "second-header" && kind == 2)
                SecondHeader();
            break;
        }
        case BrowserMessage::Key: {
            int kind = 0;
            in >> kind;
            if (mode == "copies" && kind == 6)  // a key pressed
                Send(BrowserMessage::Copied, QByteArray("Eraldis 7"));
            if (mode == "answers")  // any key pressed or let go
                AnswerInput();
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TvRunBrowserHost(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string library = argv[2];
    folder = library.substr(0, library.rfind('/'));
    std::ifstream(folder + "/mode") >> mode >> amount >> later;
    std::ofstream(folder + "/starts", std::ios::app) << "start\n";
    if (mode == "library-failed") {
        SendLong(BrowserMessage::LibraryFailed, QByteArray(), amount, 'a');
        return 3;
    }
    if (mode == "big-frames" || mode == "unasked-frames") {
        // Pictures one after the other, never waiting to be asked.
        const int side = mode == "big-frames" ? 4096 : 300;
        const long long rows = 4LL * side * side;
        while (SendLong(BrowserMessage::Frame, FrameStart(side, side, rows), 20 + rows, '\x7f')) { }
        return 0;
    }
    if (mode == "mute") {  // heard from once, then never reads
        Send(BrowserMessage::Cursor, 0);
        StopReading();
    }
    if (mode == "writes-after-end") {
        // Writes for up to a minute, whatever happens to the program and the view.
        StartEscapee([] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < end)
                Send(BrowserMessage::Cursor, 0);
        });
        return 0;  // the program ends at once
    }
    if (mode == "escapee") {
        StartEscapee([] {
            ::close(kBrowserChannelFd);
            std::this_thread::sleep_for(std::chrono::seconds(120));
        });
    }
    if (mode == "descriptors") {
        std::ostringstream names;
        char path[64], target[4096];
        for (int fd = 0; fd < 1024; ++fd) {
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            const ssize_t n = ::readlink(path, target, sizeof target - 1);
            if (n > 0)
                names << fd << " " << std::string(target, size_t(n)) << "\n";
        }
        WriteFile("descriptors", names.str());
    }
    return Serve();
}
