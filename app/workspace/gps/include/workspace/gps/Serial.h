// CSerial: the GPS receiver's serial port, on the terminal interface (termios) and poll().
// Every operation keeps its result (0 or an error code) as the last error and answers it;
// failures other than Open's write one line to the program log at level 3.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "shell/StrW.h"

// Result codes.
constexpr LONG SERIAL_OK = 0;
constexpr LONG SERIAL_INVALID_FUNCTION = 1;        // the port was opened without waits
constexpr LONG SERIAL_FILE_NOT_FOUND = 2;          // no such port
constexpr LONG SERIAL_ACCESS_DENIED = 5;           // the port is busy or not ours to open
constexpr LONG SERIAL_INVALID_HANDLE = 6;          // the port is not open
constexpr LONG SERIAL_GEN_FAILURE = 31;            // the device failed (or went away)
constexpr LONG SERIAL_IO_PENDING = 997;            // the request has not finished yet
constexpr LONG SERIAL_ALREADY_INITIALIZED = 1247;  // the port is open already
constexpr LONG SERIAL_TIMEOUT = 1460;              // the wait ran out
constexpr LONG SERIAL_INVALID_ARG = static_cast<LONG>(0x80070057);

// A wait without end.
constexpr DWORD SERIAL_INFINITE = 0xFFFFFFFF;

// Parity and stop-bit values of Setup.
enum SerialParity { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum SerialStopBits { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

// Events of SetMask and WaitEvent.
constexpr DWORD SERIAL_EV_RXCHAR = 0x0001;  // bytes arrived
constexpr DWORD SERIAL_EV_RXFLAG = 0x0002;  // the event character arrived
constexpr DWORD SERIAL_EV_BREAK = 0x0040;   // a break on the line
constexpr DWORD SERIAL_EV_ERR = 0x0080;     // a line error (framing, overrun, parity, hang-up)
// The mask Open sets: receive, break and error.
constexpr DWORD SERIAL_DEFAULT_MASK = SERIAL_EV_RXCHAR | SERIAL_EV_BREAK | SERIAL_EV_ERR;

// The caller's record of one request on a port opened for waits (Open's overlapped): the
// request is tried at once and never waits; a request that cannot finish yet answers
// SERIAL_IO_PENDING, moves nothing and leaves nothing running, and is simply asked again.
// A finished request sets `signalled` with its result and the bytes moved (Read, Write) or
// the events seen (WaitEvent).
struct SerialOverlapped {
    LONG result = SERIAL_OK;
    DWORD transferred = 0;
    bool signalled = false;
};

class CSerial {
public:
    CSerial();
    // Closes a port that is still open (and logs that it was).
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens the port (a device path such as "/dev/ttyUSB0", or a bare name such as "ttyUSB0"
    // under /dev) for reading and writing without making it the controlling terminal, in raw
    // mode with reads that return at once and the events of SERIAL_DEFAULT_MASK. The queue
    // sizes are the driver's here and are not asked for. overlapped: Read, Write and WaitEvent
    // take a timeout or a SerialOverlapped. A failure is logged at level 0 once per error code
    // in a row.
    virtual LONG Open(const CStrW& port, DWORD inQueue = 0, DWORD outQueue = 0,
                      bool overlapped = false);
    virtual LONG Close();
    // Speed, data bits (5-8), parity and stop bits; parity checking is on exactly when a
    // parity is asked for.
    virtual LONG Setup(int baudRate = 9600, int dataBits = 8, int parity = NOPARITY,
                       int stopBits = ONESTOPBIT);
    // The character that raises SERIAL_EV_RXFLAG; adjustMask adds that event to the mask.
    virtual LONG SetEventChar(BYTE eventChar, bool adjustMask = true);
    virtual LONG SetMask(DWORD mask);
    // Waits for an event of the mask: bytes that arrived since the last look (they stay to be
    // read), the event character among them, a break or a line error. The events are kept
    // (GetLastEvent) and, with a record, put in its transferred.
    virtual LONG WaitEvent(SerialOverlapped* overlapped = nullptr, DWORD timeout = SERIAL_INFINITE);
    // 0 off, 1 hardware (RTS/CTS), 2 software (XON/XOFF); other modes SERIAL_INVALID_ARG.
    virtual LONG SetupHandshaking(int mode);
    // 0 a read returns at once with what has arrived; 1 a read waits for every byte asked for;
    // other modes SERIAL_INVALID_ARG.
    virtual LONG SetupReadTimeouts(int mode);
    // The settings, or -1 when they cannot be read.
    virtual int GetBaudrate();
    virtual int GetDataBits();
    virtual int GetParity();
    virtual int GetStopBits();
    virtual int GetHandshaking();
    // The mask, or 0 when the port is not open; the event character, or 0.
    virtual DWORD GetEventMask();
    virtual BYTE GetEventChar();
    // Writes the bytes of a zero-terminated text (without the terminator).
    virtual LONG Write(const char* text, DWORD* written, SerialOverlapped* overlapped = nullptr,
                       DWORD timeout = SERIAL_INFINITE);
    // Writes every byte; on a timeout written tells how many went.
    virtual LONG Write(const void* data, DWORD size, DWORD* written,
                       SerialOverlapped* overlapped = nullptr, DWORD timeout = SERIAL_INFINITE);
    // Reads up to size bytes (see SetupReadTimeouts); on a timeout read tells how many came.
    virtual LONG Read(void* buffer, DWORD size, DWORD* read, SerialOverlapped* overlapped = nullptr,
                      DWORD timeout = SERIAL_INFINITE);

    LONG GetLastError() const { return lastError; }
    DWORD GetLastEvent() const { return lastEvent; }
    bool IsOpen() const { return fd >= 0; }
    std::string GetDevicePath() const { return devicePath; }

private:
    LONG Fail(LONG code, const char16_t* logLine);
    // The refusals every operation but Open starts with: the port not open, or a timeout or
    // record on a port opened without waits. The operation's name goes into the log line.
    bool Refused(const char16_t* operation, SerialOverlapped* overlapped, DWORD timeout);
    // The events the bytes now waiting and the line's counters give; the bytes are kept.
    LONG CollectEvents(DWORD* events, const char16_t* failLine);
    LONG ReadInto(char* out, DWORD size, DWORD* got, int waitMs);
    LONG Finish(LONG code, DWORD count, SerialOverlapped* overlapped);

    LONG lastError = SERIAL_OK;
    LONG lastOpenError = SERIAL_OK;
    int fd = -1;
    DWORD lastEvent = 0;
    DWORD eventMask = 0;
    std::string devicePath;
    bool overlappedPort = false;
    // Read state kept beside the device: blocking reads, the event character, the bytes a
    // wait took in before they are read, and the line's error counters at the last look.
    bool blockingReads = false;
    BYTE eventChar = 0;
    std::string received;
    int breaks = 0, lineErrors = 0;
};
