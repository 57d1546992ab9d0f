/*
 * Wraps QSerialPort behind calls that return LONG SERIAL_ status codes. Each public call first
 * resets lastError to SERIAL_OK, and each failure goes through Fail, which stores the code and
 * writes a trace line. Open must succeed before Setup, SetupHandshaking, SetupReadTimeouts, the
 * getters, Write and Read; until then they fail with SERIAL_INVALID_HANDLE, and the getters return
 * -1. Close destroys the port object, and blockingReads, set by SetupReadTimeouts, decides whether
 * Read returns at once or waits for a full buffer.
 */
#include "workspace/Serial.h"

#include <QSerialPort>

#include <cstring>

#include "shell/AppLog.h"
#include "shell/QtText.h"

namespace {

// Permission and open errors both become SERIAL_ACCESS_DENIED, and any Qt error not listed here, a
// timeout for one, becomes SERIAL_GEN_FAILURE.
LONG codeOf(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::NoError:
        return SERIAL_OK;
    case QSerialPort::DeviceNotFoundError:
        return SERIAL_FILE_NOT_FOUND;
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return SERIAL_ACCESS_DENIED;
    case QSerialPort::NotOpenError:
        return SERIAL_INVALID_HANDLE;
    case QSerialPort::UnsupportedOperationError:
        return SERIAL_INVALID_FUNCTION;
    default:
        return SERIAL_GEN_FAILURE;
    }
}

void trace(const char16_t* line)
{
    WriteAppLog(&TheAppLog(), 3, u"%s", line);
}

}  // namespace

CSerial::CSerial() = default;

// A port still open at destruction is closed here and the omission traced; the unique_ptr then
// frees the port object.
CSerial::~CSerial()
{
    if (IsOpen()) {
        trace(u"CSerial::~CSerial - Serial port not closed\n");
        port->close();
    }
}

bool CSerial::IsOpen() const
{
    return port && port->isOpen();
}

// Returns the code it stored so callers can write return Fail(...); a null logLine stores the code
// without tracing.
LONG CSerial::Fail(LONG code, const char16_t* logLine)
{
    lastError = code;
    if (logLine)
        trace(logLine);
    return lastError;
}

LONG CSerial::Open(const CStrW& name)
{
    lastError = SERIAL_OK;
    // devicePath is set before the already-open check, so a second Open replaces it while the
    // first port stays open.
    devicePath = ToQString(name);
    if (IsOpen())
        return Fail(SERIAL_ALREADY_INITIALIZED, u"CSerial::Open - Port already opened\n");
    port = std::make_unique<QSerialPort>();
    port->setPortName(devicePath);
    if (!port->open(QIODevice::ReadWrite)) {
        lastError = codeOf(port->error());
        // A failed open never reports SERIAL_OK, even when Qt's error maps to it.
        if (lastError == SERIAL_OK)
            lastError = SERIAL_GEN_FAILURE;
        // Repeated opens that fail the same way are logged once; a different error, or a success
        // in between, logs again.
        if (lastError != lastOpenError) {
            lastOpenError = lastError;
            WriteAppLog(&TheAppLog(), 0, u"Open port %s error", name);
            WriteAppLog(&TheAppLog(), 0, u"ErrorCode: %d  Description: %s\n", lastError,
                        port->errorString().toStdString());
        }
        // The failed port object is dropped so IsOpen stays false.
        port.reset();
        return lastError;
    }
    lastOpenError = SERIAL_OK;
    // Each successful open starts with non-blocking reads, whatever an earlier session chose.
    blockingReads = false;
    return lastError;
}

LONG CSerial::Close()
{
    lastError = SERIAL_OK;
    // Closing a port that is not open is only traced and still returns SERIAL_OK.
    if (!IsOpen()) {
        trace(u"CSerial::Close - Method called when device is not open\n");
        return lastError;
    }
    port->close();
    port.reset();
    return lastError;
}

LONG CSerial::Setup(int baudRate, int dataBits, int parity, int stopBits)
{
    lastError = SERIAL_OK;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::Setup - Device is not opened\n");
    // An unknown parity or stop-bits value is rejected before any port setting changes.
    QSerialPort::Parity p;
    switch (parity) {
    case NOPARITY:
        p = QSerialPort::NoParity;
        break;
    case ODDPARITY:
        p = QSerialPort::OddParity;
        break;
    case EVENPARITY:
        p = QSerialPort::EvenParity;
        break;
    case MARKPARITY:
        p = QSerialPort::MarkParity;
        break;
    case SPACEPARITY:
        p = QSerialPort::SpaceParity;
        break;
    default:
        return Fail(SERIAL_INVALID_ARG, u"CSerial::Setup - Unable to set DCB information\n");
    }
    QSerialPort::StopBits s;
    switch (stopBits) {
    case ONESTOPBIT:
        s = QSerialPort::OneStop;
        break;
    case ONE5STOPBITS:
        s = QSerialPort::OneAndHalfStop;
        break;
    case TWOSTOPBITS:
        s = QSerialPort::TwoStop;
        break;
    default:
        return Fail(SERIAL_INVALID_ARG, u"CSerial::Setup - Unable to set DCB information\n");
    }
    // Checked before the cast below: QSerialPort's data-bits values run from 5 to 8, so any other
    // number would not name a valid enumerator.
    if (dataBits < 5 || dataBits > 8 || baudRate <= 0)
        return Fail(SERIAL_INVALID_ARG, u"CSerial::Setup - Unable to set DCB information\n");
    // The && chain stops at the first setter that fails, so the settings after it keep their old
    // values; the port's error code is returned, or SERIAL_GEN_FAILURE when it maps to SERIAL_OK.
    const bool ok = port->setBaudRate(baudRate) &&
                    port->setDataBits(static_cast<QSerialPort::DataBits>(dataBits)) &&
                    port->setParity(p) && port->setStopBits(s);
    if (!ok)
        return Fail(codeOf(port->error()) ? codeOf(port->error()) : SERIAL_GEN_FAILURE,
                    u"CSerial::Setup - Unable to set DCB information\n");
    return lastError;
}

LONG CSerial::SetupHandshaking(int mode)
{
    lastError = SERIAL_OK;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::SetupHandshaking - Device is not opened\n");
    QSerialPort::FlowControl f;
    // Mode 0 is none, 1 hardware and 2 software flow control, the same numbers GetHandshaking
    // returns; any other mode fails without a trace line.
    switch (mode) {
    case 0:
        f = QSerialPort::NoFlowControl;
        break;
    case 1:
        f = QSerialPort::HardwareControl;
        break;
    case 2:
        f = QSerialPort::SoftwareControl;
        break;
    default:
        return Fail(SERIAL_INVALID_ARG, nullptr);
    }
    if (!port->setFlowControl(f))
        return Fail(SERIAL_GEN_FAILURE,
                    u"CSerial::SetupHandshaking - Unable to set DCB information\n");
    return lastError;
}

LONG CSerial::SetupReadTimeouts(int mode)
{
    lastError = SERIAL_OK;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::SetupReadTimeouts - Device is not opened\n");
    if (mode != 0 && mode != 1)
        return Fail(SERIAL_INVALID_ARG, nullptr);
    // Only flips blockingReads for Read: 0 returns what is already there, 1 waits until the buffer
    // is full.
    blockingReads = mode == 1;
    return lastError;
}

int CSerial::GetBaudrate()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Fail(SERIAL_INVALID_HANDLE, u"CSerial::GetBaudrate - Device is not opened\n");
        return -1;
    }
    return port->baudRate();
}

int CSerial::GetDataBits()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Fail(SERIAL_INVALID_HANDLE, u"CSerial::GetDataBits - Device is not opened\n");
        return -1;
    }
    return static_cast<int>(port->dataBits());
}

int CSerial::GetParity()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Fail(SERIAL_INVALID_HANDLE, u"CSerial::GetParity - Device is not opened\n");
        return -1;
    }
    // Any parity not listed reads back as NOPARITY, so the result is always one of the values
    // Setup accepts.
    switch (port->parity()) {
    case QSerialPort::OddParity:
        return ODDPARITY;
    case QSerialPort::EvenParity:
        return EVENPARITY;
    case QSerialPort::MarkParity:
        return MARKPARITY;
    case QSerialPort::SpaceParity:
        return SPACEPARITY;
    default:
        return NOPARITY;
    }
}

int CSerial::GetStopBits()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Fail(SERIAL_INVALID_HANDLE, u"CSerial::GetStopBits - Device is not opened\n");
        return -1;
    }
    // Any stop-bits value not listed reads back as ONESTOPBIT.
    switch (port->stopBits()) {
    case QSerialPort::OneAndHalfStop:
        return ONE5STOPBITS;
    case QSerialPort::TwoStop:
        return TWOSTOPBITS;
    default:
        return ONESTOPBIT;
    }
}

int CSerial::GetHandshaking()
{
    lastError = SERIAL_OK;
    if (!IsOpen()) {
        Fail(SERIAL_INVALID_HANDLE, u"CSerial::GetHandshaking - Device is not opened\n");
        return -1;
    }
    switch (port->flowControl()) {
    case QSerialPort::HardwareControl:
        return 1;
    case QSerialPort::SoftwareControl:
        return 2;
    default:
        return 0;
    }
}

LONG CSerial::Write(const char* text, DWORD* written)
{
    // Sends the string without its terminating zero; a null pointer sends zero bytes.
    return Write(text, text ? static_cast<DWORD>(std::strlen(text)) : 0, written);
}

LONG CSerial::Write(const void* data, DWORD size, DWORD* written)
{
    lastError = SERIAL_OK;
    if (written)
        *written = 0;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::Write - Device is not opened\n");
    const qint64 n = port->write(static_cast<const char*>(data), size);
    if (n < 0)
        return Fail(codeOf(port->error()) ? codeOf(port->error()) : SERIAL_GEN_FAILURE,
                    u"CSerial::Write - Unable to write the data\n");
    // write only queues data in Qt's buffer; this loop waits up to 5000 ms per round until the
    // buffer is empty, so Write returns after all bytes have left it. After a timeout *written
    // stays 0.
    while (port->bytesToWrite() > 0)
        if (!port->waitForBytesWritten(5000))
            return Fail(SERIAL_GEN_FAILURE,
                        u"CSerial::Write - Unable to wait until data has been sent\n");
    if (written)
        *written = static_cast<DWORD>(n);
    return lastError;
}

LONG CSerial::Read(void* buffer, DWORD size, DWORD* read)
{
    lastError = SERIAL_OK;
    if (read)
        *read = 0;
    if (!IsOpen())
        return Fail(SERIAL_INVALID_HANDLE, u"CSerial::Read - Device is not opened\n");
    char* out = static_cast<char*>(buffer);
    DWORD got = 0;
    // Non-blocking: one pass polls with a zero wait, then reads at most size bytes of what is
    // buffered, so *read may be 0. Blocking: passes repeat until size bytes have arrived or the
    // port closes.
    for (;;) {
        // Takes in whatever the device holds without waiting (or, for blocking reads, waits).
        if (port->bytesAvailable() < qint64(size - got) &&
            !port->waitForReadyRead(blockingReads ? -1 : 0) && blockingReads &&
            port->bytesAvailable() == 0) {
            // The device went away (a hang-up): nothing more will come.
            const auto e = port->error();
            // Only an error other than a timeout ends the read with a failure; otherwise the pass
            // goes on and reads whatever there is.
            if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError)
                return Fail(codeOf(e),
                            u"CSerial::Read - Unable to wait until data has been read\n");
        }
        const qint64 n = port->read(out + got, size - got);
        if (n < 0)
            return Fail(codeOf(port->error()) ? codeOf(port->error()) : SERIAL_GEN_FAILURE,
                        u"CSerial::Read - Unable to read the data\n");
        // read is asked for at most size - got bytes, so got never exceeds size.
        got += static_cast<DWORD>(n);
        if (!blockingReads || got >= size || !port->isOpen())
            break;
    }
    // On any failure above *read stays 0, even when earlier passes had already read bytes.
    if (read)
        *read = got;
    return lastError;
}
