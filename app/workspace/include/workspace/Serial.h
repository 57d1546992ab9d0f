// CSerial: the GPS receiver's serial port, over QSerialPort. Every operation keeps its result
// (0 or an error code) as the last error and answers it.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "platform/wintypes.h"
#include "shell/StrW.h"

class QSerialPort;

// Result codes.
constexpr LONG SERIAL_OK = 0;
constexpr LONG SERIAL_INVALID_FUNCTION = 1;        // not possible in this set-up
constexpr LONG SERIAL_FILE_NOT_FOUND = 2;          // no such port
constexpr LONG SERIAL_ACCESS_DENIED = 5;           // the port is busy or not ours to open
constexpr LONG SERIAL_INVALID_HANDLE = 6;          // the port is not open
constexpr LONG SERIAL_GEN_FAILURE = 31;            // the device failed
constexpr LONG SERIAL_ALREADY_INITIALIZED = 1247;  // the port is open already
constexpr LONG SERIAL_INVALID_ARG = static_cast<LONG>(0x80070057);

// Parity and stop-bit values of Setup.
enum SerialParity { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum SerialStopBits { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

class CSerial {
public:
    CSerial();
    // Closes a port that is still open (and logs that it was).
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens the port (a device path such as "/dev/ttyUSB0", or a bare name such as "ttyUSB0"
    // under /dev) for reading and writing, and makes reads return at once. A failure is logged
    // at level 0 once per error code in a row.
    virtual LONG Open(const CStrW& port);
    virtual LONG Close();
    // Speed, data bits (5-8), parity and stop bits.
    virtual LONG Setup(int baudRate = 9600, int dataBits = 8, int parity = NOPARITY,
                       int stopBits = ONESTOPBIT);
    // 0 off, 1 hardware (RTS/CTS), 2 software (XON/XOFF).
    virtual LONG SetupHandshaking(int mode);
    // 0 a read returns at once with what has arrived; 1 a read waits for every byte asked for.
    virtual LONG SetupReadTimeouts(int mode);
    // The settings, or -1 when the port is not open.
    virtual int GetBaudrate();
    virtual int GetDataBits();
    virtual int GetParity();
    virtual int GetStopBits();
    virtual int GetHandshaking();
    // Writes the bytes of a zero-terminated text (without the terminator).
    virtual LONG Write(const char* text, DWORD* written);
    virtual LONG Write(const void* data, DWORD size, DWORD* written);
    // Reads up to size bytes (see SetupReadTimeouts).
    virtual LONG Read(void* buffer, DWORD size, DWORD* read);

    LONG GetLastError() const { return lastError; }
    bool IsOpen() const;
    QString GetDevicePath() const { return devicePath; }

private:
    LONG Fail(LONG code, const char16_t* logLine);

    LONG lastError = SERIAL_OK;
    LONG lastOpenError = SERIAL_OK;
    std::unique_ptr<QSerialPort> port;
    QString devicePath;
    bool blockingReads = false;
};
