/*
 * Drives a serial device on Linux through a file descriptor opened non-blocking, reporting result
 * codes, an event mask and an optional SerialOverlapped record in place of blocking calls. Open
 * configures the line raw, then sets the default mask and non-blocking reads. Setup,
 * SetupHandshaking and SetupReadTimeouts then rewrite the termios attributes, while the speed goes
 * through SetLineSpeed. WaitEvent drains incoming bytes into received through CollectEvents and
 * compares what it saw against eventMask, and Read hands out received first and only then reads
 * the device. Each public call resets lastError and leaves its outcome there; with a record, calls
 * never wait and report SERIAL_IO_PENDING instead.
 */
#include "workspace/gps/Serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "SerialSpeed.h"
#include "platform/clock.h"
#include "platform/syserror.h"
#include "shell/AppLog.h"

namespace {

// Returned when Setup is given framing or a speed it cannot apply, and when WaitEvent has an empty
// mask.
constexpr LONG SERIAL_INVALID_PARAMETER = 87;  // a setting the device does not take
// What a wait takes in from the device before it is read; the rest waits in the device.
constexpr size_t kMostHeld = 64 * 1024;
// A wait looks at the line's break and error counters this often.
constexpr int kCounterLookMs = 50;

LONG CodeOfErrno(int e)
{
    // Missing or non-terminal devices read as not found, and permission or busy errors as access
    // denied; anything unlisted is a general failure.
    switch (e) {
    case 0:
        return SERIAL_OK;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case ENOTTY:
        return SERIAL_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
        return SERIAL_ACCESS_DENIED;
    case EBADF:
        return SERIAL_INVALID_HANDLE;
    case EINVAL:
        return SERIAL_INVALID_PARAMETER;
    default:
        return SERIAL_GEN_FAILURE;
    }
}

void Trace(const char16_t* operation, const char16_t* text)
{
    // Level 3 entries name the operation as CSerial::<operation>.
    WriteAppLog(&TheAppLog(), 3, u"CSerial::%s - %s\n", operation, text);
}

// The wait of a timeout in milliseconds for poll(); -1 without end.
int WaitMsOf(DWORD timeout)
{
    // A finite timeout above INT_MAX is cut to INT_MAX so the cast stays in range.
    return timeout == SERIAL_INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeout, INT_MAX));
}

// What remains of a wait that began at start; -1 without end, 0 when it has run out.
int RemainingMs(int waitMs, uint64_t start)
{
    if (waitMs < 0)
        return -1;
    const uint64_t spent = MonotonicMilliseconds() - start;
    // Example: waitMs 500 with 120 spent returns 380; at 500 or more spent it returns 0, which
    // callers treat as timed out.
    return spent >= static_cast<uint64_t>(waitMs) ? 0 : waitMs - static_cast<int>(spent);
}

// Data bits, parity and stop bits into the attributes; false for values the line cannot take.
bool ApplyFraming(termios& t, int dataBits, int parity, int stopBits)
{
    // Indexed by dataBits - 5, so the range check below must run first.
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (dataBits < 5 || dataBits > 8)
        return false;
    t.c_cflag = (t.c_cflag & ~CSIZE) | kSizes[dataBits - 5];
    // Every parity and stop flag is cleared first so that no earlier setting survives the new one.
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_iflag &= ~INPCK;
    switch (parity) {
    case NOPARITY:
        break;
    case ODDPARITY:
        t.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        t.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        // With CMSPAR the parity bit is fixed: PARODD makes it mark (1), and without PARODD it is
        // space (0).
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return false;
    }
    // INPCK turns on parity checking of received bytes; without it GetParity reads parity as off.
    if (parity != NOPARITY)
        t.c_iflag |= INPCK;
    // One and a half stop bits exist only with five data bits, where the two-stop flag means
    // them.
    if (stopBits == TWOSTOPBITS || (stopBits == ONE5STOPBITS && dataBits == 5))
        t.c_cflag |= CSTOPB;
    else if (stopBits != ONESTOPBIT)
        return false;
    return true;
}

// The line's break and error counts (framing, overrun, parity); false when the driver keeps
// none (a pseudo-terminal).
bool LineCounters(int fd, int& breaks, int& errors)
{
    serial_icounter_struct counters{};
    if (::ioctl(fd, TIOCGICOUNT, &counters) != 0)
        return false;
    breaks = counters.brk;
    // buf_overrun counts bytes lost in the driver's buffer; these and the line faults all count as
    // errors.
    errors = counters.frame + counters.overrun + counters.parity + counters.buf_overrun;
    return true;
}

bool HungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // A zero timeout reports only a state that is already there and never waits.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace

CSerial::CSerial() = default;

CSerial::~CSerial()
{
    // A port left open is logged, and its descriptor is closed so it does not leak.
    if (IsOpen()) {
        Trace(u"~CSerial", u"Serial port not closed");
        ::close(fd);
    }
}

LONG CSerial::Fail(LONG code, const char16_t* logLine)
{
    lastError = code;
    // A null logLine sets the code without logging anything.
    if (logLine)
        WriteAppLog(&TheAppLog(), 3, u"%s", logLine);
    return lastError;
}

bool CSerial::Refused(const char16_t* operation, SerialOverlapped* overlapped, DWORD timeout)
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        lastError = SERIAL_INVALID_HANDLE;
        Trace(operation, u"Device is not opened");
        return true;
    }
    // A port opened without overlapped mode accepts only calls with no record and SERIAL_INFINITE.
    if (!overlappedPort && (overlapped || timeout != SERIAL_INFINITE)) {
        lastError = SERIAL_INVALID_FUNCTION;
        Trace(operation, u"Overlapped I/O is disabled, specified parameters are illegal.");
        return true;
    }
    return false;
}

LONG CSerial::Finish(LONG code, DWORD count, SerialOverlapped* overlapped)
{
    lastError = code;
    if (overlapped) {
        overlapped->result = code;
        overlapped->transferred = count;
        // A pending result leaves the record unsignalled; any other result, failures included,
        // marks it done.
        overlapped->signalled = code != SERIAL_IO_PENDING;
    }
    return code;
}

LONG CSerial::Open(const CStrW& port, DWORD, DWORD, bool overlapped)
{
    lastError = SERIAL_OK;
    const std::string name = port.Utf8();
    // A bare name is looked up under /dev: "ttyUSB0" opens /dev/ttyUSB0.
    devicePath = !name.empty() && name[0] == '/' ? name : "/dev/" + name;
    if (IsOpen())
        return Fail(SERIAL_ALREADY_INITIALIZED, u"CSerial::Open - Port already opened\n");
    // Non-blocking, so that no read or write waits in the driver; every wait in this class goes
    // through poll().
    const int handle = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int error = handle < 0 ? errno : 0;
    // A file that is not a terminal is closed and refused as ENOTTY, which maps to
    // SERIAL_FILE_NOT_FOUND.
    if (handle >= 0 && !::isatty(handle)) {
        error = ENOTTY;
        ::close(handle);
    }
    if (error) {
        lastError = CodeOfErrno(error);
        // Only a change of error is logged, so retrying an absent device does not repeat the same
        // entries.
        if (lastError != lastOpenError) {
            lastOpenError = lastError;
            WriteAppLog(&TheAppLog(), 0, u"Open port %s error", port);
            SetLastSystemError(error);
            LogLastError();
        }
        return lastError;
    }
    // fd must be set before SetMask and SetupReadTimeouts, because both refuse a closed port.
    fd = handle;
    overlappedPort = overlapped;
    received.clear();
    eventChar = 0;
    lastEvent = 0;
    SetMask(SERIAL_DEFAULT_MASK);
    SetupReadTimeouts(0);
    // The port's default configuration: raw bytes, no modem control, receiver on. A driver
    // that refuses it keeps its own.
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &t);
    }
    LineCounters(fd, breaks, lineErrors);  // errors from before the opening are not news
    // Failures of the configuration steps above do not fail the opening.
    lastError = SERIAL_OK;
    return lastError;
}

LONG CSerial::Close()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Trace(u"Close", u"Method called when device is not open");
        return lastError;
    }
    ::close(fd);
    fd = -1;
    overlappedPort = false;
    // Bytes still held from the device are dropped so that a later Open starts empty.
    received.clear();
    return lastError;
}

// The open check and the device's attributes for the operation; false (logged) when either
// fails.
static bool AttributesFor(CSerial& port, int fd, const char16_t* operation, termios& t,
                          LONG& lastError)
{
    lastError = SERIAL_OK;
    if (!port.IsOpen()) {
        lastError = SERIAL_INVALID_HANDLE;
        Trace(operation, u"Device is not opened");
        return false;
    }
    // The errno from tcgetattr becomes the stored code.
    if (::tcgetattr(fd, &t) != 0) {
        lastError = CodeOfErrno(errno);
        Trace(operation, u"Unable to obtain DCB information");
        return false;
    }
    return true;
}

LONG CSerial::Setup(int baudRate, int dataBits, int parity, int stopBits)
{
    termios t{};
    if (!AttributesFor(*this, fd, u"Setup", t, lastError))
        return lastError;
    // Framing is checked and applied to the copy before anything reaches the device, so a refused
    // value leaves the line unchanged.
    if (baudRate <= 0 || !ApplyFraming(t, dataBits, parity, stopBits))
        return Fail(SERIAL_INVALID_PARAMETER, u"CSerial::Setup - Unable to set DCB information\n");
    // The speed goes separately through SetLineSpeed after the attributes; whichever call fails
    // reports its errno.
    if (::tcsetattr(fd, TCSANOW, &t) != 0 || !SetLineSpeed(fd, static_cast<unsigned>(baudRate)))
        return Fail(CodeOfErrno(errno), u"CSerial::Setup - Unable to set DCB information\n");
    return lastError;
}

LONG CSerial::SetEventChar(BYTE character, bool adjustMask)
{
    termios t{};
    if (!AttributesFor(*this, fd, u"SetEventChar", t, lastError))
        return lastError;
    // The character is the reader's, not the driver's: the attributes go back unchanged.
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return Fail(CodeOfErrno(errno), u"CSerial::SetEventChar - Unable to set DCB information\n");
    // CollectEvents looks for this byte in incoming data; 0 turns the check off.
    eventChar = character;
    if (adjustMask)
        eventMask |= SERIAL_EV_RXFLAG;
    return lastError;
}

LONG CSerial::SetMask(DWORD mask)
{
    lastError = SERIAL_OK;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::SetMask - Device is not opened\n");
    // Any value is stored; only WaitEvent refuses 0.
    eventMask = mask;
    return lastError;
}

LONG CSerial::CollectEvents(DWORD* events, const char16_t* failLine)
{
    *events = 0;
    bool hungUp = false;
    char buffer[1024];
    size_t fresh = 0;
    // Reading stops once kMostHeld bytes are held, even if more is waiting, and on EAGAIN once the
    // device is empty.
    while (received.size() < kMostHeld) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Each chunk is checked before it is appended, so only bytes of this pass raise
            // SERIAL_EV_RXFLAG.
            if (eventChar && std::memchr(buffer, eventChar, static_cast<size_t>(n)))
                *events |= SERIAL_EV_RXFLAG;
            received.append(buffer, static_cast<size_t>(n));
            fresh += static_cast<size_t>(n);
            continue;
        }
        // A signal interrupting read is not an error; the read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO)
            hungUp = true;  // the other end is gone
        else if (n < 0 && errno != EAGAIN)
            return Fail(CodeOfErrno(errno), failLine);
        break;
    }
    if (fresh)
        *events |= SERIAL_EV_RXCHAR;
    // The counters start at their last known values, so a driver without counters reports neither
    // breaks nor errors.
    int nowBreaks = breaks, nowErrors = lineErrors;
    if (LineCounters(fd, nowBreaks, nowErrors)) {
        if (nowBreaks != breaks)
            *events |= SERIAL_EV_BREAK;
        if (nowErrors != lineErrors)
            *events |= SERIAL_EV_ERR;
        breaks = nowBreaks;
        lineErrors = nowErrors;
    }
    // A hang-up is reported as an error event whether it was seen by read or by poll.
    if (hungUp || HungUp(fd))
        *events |= SERIAL_EV_ERR;
    return SERIAL_OK;
}

LONG CSerial::WaitEvent(SerialOverlapped* overlapped, DWORD timeout)
{
    if (Refused(u"WaitEvent", overlapped, timeout))
        return lastError;
    if (eventMask == 0)
        return Fail(SERIAL_INVALID_PARAMETER,
                    u"CSerial::WaitEvent - Unable to wait for COM event\n");
    // With a record the wait is zero: one pass, then pending.
    const int waitMs = overlapped ? 0 : WaitMsOf(timeout);
    const uint64_t start = MonotonicMilliseconds();
    for (;;) {
        DWORD events = 0;
        if (CollectEvents(&events, u"CSerial::WaitEvent - Unable to wait for COM event\n") !=
            SERIAL_OK)
            return lastError;
        // Only events in the mask end the wait, and others seen on the way are dropped; lastEvent
        // keeps the matching bits.
        if (events & eventMask) {
            lastEvent = events & eventMask;
            return Finish(SERIAL_OK, lastEvent, overlapped);
        }
        if (overlapped)
            return Finish(SERIAL_IO_PENDING, 0, overlapped);
        if (HungUp(fd))  // a hung-up line and no wait for its error: no event will come
            return Fail(SERIAL_GEN_FAILURE,
                        u"CSerial::WaitEvent - Unable to wait until COM event has arrived\n");
        const int remaining = RemainingMs(waitMs, start);
        if (remaining == 0)
            return Finish(SERIAL_TIMEOUT, 0, nullptr);
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of at most kCounterLookMs because poll() does not report counter
        // changes: a 120 ms timeout waits 50, 50 and 20 ms, looking at the counters in between.
        const int slice = remaining < 0 ? kCounterLookMs : std::min(remaining, kCounterLookMs);
        if (::poll(&p, 1, slice) < 0 && errno != EINTR)
            return Fail(CodeOfErrno(errno),
                        u"CSerial::WaitEvent - Unable to wait until COM event has arrived\n");
    }
}

LONG CSerial::SetupHandshaking(int mode)
{
    termios t{};
    if (!AttributesFor(*this, fd, u"SetupHandshaking", t, lastError))
        return lastError;
    // 0 means none, 1 RTS/CTS hardware flow control and 2 XON/XOFF software flow control, matching
    // GetHandshaking.
    if (mode < 0 || mode > 2)
        return Fail(SERIAL_INVALID_ARG, nullptr);
    // Both kinds are cleared first, so switching modes never leaves the old one active.
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (mode == 1)
        t.c_cflag |= CRTSCTS;
    else if (mode == 2)
        t.c_iflag |= IXON | IXOFF;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return Fail(CodeOfErrno(errno),
                    u"CSerial::SetupHandshaking - Unable to set DCB information\n");
    return lastError;
}

LONG CSerial::SetupReadTimeouts(int mode)
{
    lastError = SERIAL_OK;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::SetupReadTimeouts - Device is not opened\n");
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return Fail(CodeOfErrno(errno),
                    u"CSerial::SetupReadTimeouts - Unable to obtain timeout information\n");
    // Mode 0 returns what is there at once; mode 1 waits in ReadInto for the full size or the
    // timeout.
    if (mode != 0 && mode != 1)
        return Fail(SERIAL_INVALID_ARG, nullptr);
    // The driver never waits (the port is non-blocking); a blocking read waits in poll().
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return Fail(CodeOfErrno(errno),
                    u"CSerial::SetupReadTimeouts - Unable to set timeout information\n");
    // Only this flag differs between the modes; the driver attributes are the same for both.
    blockingReads = mode == 1;
    return lastError;
}

int CSerial::GetBaudrate()
{
    termios t{};
    if (!AttributesFor(*this, fd, u"GetBaudrate", t, lastError))
        return -1;
    // Read through termios2, so any speed SetLineSpeed set comes back, not only the standard
    // rates.
    const int speed = GetLineSpeed(fd);
    if (speed < 0)
        Fail(CodeOfErrno(errno), u"CSerial::GetBaudrate - Unable to obtain DCB information\n");
    return speed;
}

int CSerial::GetDataBits()
{
    termios t{};
    if (!AttributesFor(*this, fd, u"GetDataBits", t, lastError))
        return -1;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    // CS8 and any other size pattern read as 8.
    default:
        return 8;
    }
}

int CSerial::GetParity()
{
    termios t{};
    if (!AttributesFor(*this, fd, u"GetParity", t, lastError))
        return -1;
    // Parity counts as on only with both generation (PARENB) and checking (INPCK), the way
    // ApplyFraming sets them.
    if (!(t.c_iflag & INPCK) || !(t.c_cflag & PARENB))
        return NOPARITY;
    const bool odd = t.c_cflag & PARODD;
    if (t.c_cflag & CMSPAR)
        return odd ? MARKPARITY : SPACEPARITY;
    return odd ? ODDPARITY : EVENPARITY;
}

int CSerial::GetStopBits()
{
    termios t{};
    if (!AttributesFor(*this, fd, u"GetStopBits", t, lastError))
        return -1;
    if (!(t.c_cflag & CSTOPB))
        return ONESTOPBIT;
    // With five data bits the two-stop flag reads as one and a half, mirroring ApplyFraming.
    return (t.c_cflag & CSIZE) == CS5 ? ONE5STOPBITS : TWOSTOPBITS;
}

int CSerial::GetHandshaking()
{
    termios t{};
    if (!AttributesFor(*this, fd, u"GetHandshaking", t, lastError))
        return -1;
    if (t.c_cflag & CRTSCTS)
        return 1;
    return (t.c_iflag & IXON) && (t.c_iflag & IXOFF) ? 2 : 0;
}

DWORD CSerial::GetEventMask()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Fail(SERIAL_INVALID_HANDLE, u"CSerial::GetEventMask - Device is not opened\n");
        return 0;
    }
    return eventMask;
}

BYTE CSerial::GetEventChar()
{
    termios t{};
    // Reading the attributes doubles as the open check; their contents are not used.
    if (!AttributesFor(*this, fd, u"GetEventChar", t, lastError))
        return 0;
    return eventChar;
}

LONG CSerial::Write(const char* text, DWORD* written, SerialOverlapped* overlapped, DWORD timeout)
{
    // A null text writes nothing but still goes through the checks of the full Write.
    return Write(text, text ? static_cast<DWORD>(std::strlen(text)) : 0, written, overlapped,
                 timeout);
}

LONG CSerial::Write(const void* data, DWORD size, DWORD* written, SerialOverlapped* overlapped,
                    DWORD timeout)
{
    if (written)
        *written = 0;
    if (Refused(u"Write", overlapped, timeout))
        return lastError;
    const char* bytes = static_cast<const char*>(data);
    // With a record nothing waits: a full queue ends the call as pending, with the count sent so
    // far.
    const int waitMs = overlapped ? 0 : WaitMsOf(timeout);
    const uint64_t start = MonotonicMilliseconds();
    DWORD sent = 0;
    LONG result = SERIAL_OK;
    while (sent < size) {
        // Partial writes continue from where the last one stopped until all size bytes are out.
        const ssize_t n = ::write(fd, bytes + sent, size - sent);
        if (n > 0) {
            sent += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            result = Fail(CodeOfErrno(errno), u"CSerial::Write - Unable to write the data\n");
            break;
        }
        // The device's queue is full: wait until it takes more.
        if (overlapped) {
            result = SERIAL_IO_PENDING;
            break;
        }
        const int remaining = RemainingMs(waitMs, start);
        pollfd p{fd, POLLOUT, 0};
        if (remaining == 0) {
            result = SERIAL_TIMEOUT;
            break;
        }
        // Waits until the device can take more; an error or hang-up flag on the descriptor fails
        // the write as a general failure.
        if ((::poll(&p, 1, remaining) < 0 && errno != EINTR) ||
            (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            result = Fail(p.revents ? SERIAL_GEN_FAILURE : CodeOfErrno(errno),
                          u"CSerial::Write - Unable to wait until data has been sent\n");
            break;
        }
    }
    if (written)
        *written = sent;
    // sent is reported even on timeout or failure, so the caller knows how much got out.
    return Finish(result, sent, overlapped);
}

LONG CSerial::ReadInto(char* out, DWORD size, DWORD* got, int waitMs)
{
    // Bytes that WaitEvent already took from the device come out first, in order, before anything
    // new is read.
    const DWORD held = static_cast<DWORD>(std::min<size_t>(received.size(), size));
    std::memcpy(out, received.data(), held);
    received.erase(0, held);
    *got = held;
    const uint64_t start = MonotonicMilliseconds();
    while (*got < size) {
        const ssize_t n = ::read(fd, out + *got, size - *got);
        if (n > 0) {
            *got += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return Fail(CodeOfErrno(errno), u"CSerial::Read - Unable to read the data\n");
        // Nothing more has arrived, or the line hung up (a hung-up terminal reads as empty).
        if (HungUp(fd))
            return Fail(SERIAL_GEN_FAILURE, u"CSerial::Read - Unable to read the data\n");
        // In non-blocking mode the call returns what it has, possibly nothing, with SERIAL_OK.
        if (!blockingReads)
            return SERIAL_OK;
        const int remaining = RemainingMs(waitMs, start);
        if (remaining == 0)
            return SERIAL_TIMEOUT;
        pollfd p{fd, POLLIN, 0};
        // A wake-up with data is read on the next pass even if a hang-up flag came with it; a
        // hang-up alone fails.
        if ((::poll(&p, 1, remaining) < 0 && errno != EINTR) ||
            (!(p.revents & POLLIN) && (p.revents & (POLLERR | POLLHUP | POLLNVAL))))
            return Fail(p.revents ? SERIAL_GEN_FAILURE : CodeOfErrno(errno),
                        u"CSerial::Read - Unable to wait until data has been read\n");
    }
    return SERIAL_OK;
}

LONG CSerial::Read(void* buffer, DWORD size, DWORD* read, SerialOverlapped* overlapped,
                   DWORD timeout)
{
    if (read)
        *read = 0;
    if (Refused(u"Read", overlapped, timeout))
        return lastError;
    if (overlapped && blockingReads) {
        // A blocking read with a record finishes only when every byte is there at once.
        int waiting = 0;
        // FIONREAD counts the bytes waiting in the driver; if it fails, they count as none.
        if (::ioctl(fd, FIONREAD, &waiting) != 0)
            waiting = 0;
        // Nothing is consumed while pending, so a later retry gets every byte at once. Example: 10
        // held plus 20 waiting for a size of 64 stays pending.
        if (received.size() + static_cast<size_t>(waiting) < size)
            return Finish(SERIAL_IO_PENDING, 0, overlapped);
    }
    DWORD got = 0;
    const LONG result =
        ReadInto(static_cast<char*>(buffer), size, &got, overlapped ? 0 : WaitMsOf(timeout));
    if (read)
        *read = got;
    return Finish(result, got, overlapped);
}
