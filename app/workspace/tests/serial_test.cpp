// The serial port over a pseudo-terminal, step by step: the refusals on a closed port, the
// settings read back, the event character and the events, the waits that run out, the requests
// with a record, a hang-up, and the log line each failure writes. Then the order of the
// class's operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "serial_test_util.h"
#include "workspace/gps/Serial.h"

namespace {

constexpr LONG kInvalidParameter = 87;

struct SerialSession {
    Pty pty;
    CSerial port;
    SerialOverlapped record;
    std::string read;   // what the last read step got
    uint64_t took = 0;  // milliseconds the last step took
};

struct Step {
    const char* what;
    std::function<long(SerialSession&)> act;
    long answer;          // what the operation answers
    LONG lastError;       // the port's last error afterwards
    const char* logLine;  // the line the step writes into the log; null: no line of the port
};

long ReadStep(SerialSession& s, DWORD size, SerialOverlapped* record, DWORD timeout)
{
    char buffer[128] = {};
    DWORD got = 0;
    const LONG r = s.port.Read(buffer, size, &got, record, timeout);
    s.read.assign(buffer, got);
    return r;
}

long TimedWait(SerialSession& s, DWORD timeout)
{
    const uint64_t start = MonotonicMilliseconds();
    const LONG r = s.port.WaitEvent(nullptr, timeout);
    s.took = MonotonicMilliseconds() - start;
    return r;
}

void RunSteps(SerialSession& session, const TempLog& log, std::initializer_list<Step> steps)
{
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = log.Text().size();
        EXPECT_EQ(step.act(session), step.answer);
        EXPECT_EQ(session.port.GetLastError(), step.lastError);
        const std::string written = log.Text().substr(before);
        if (step.logLine)
            EXPECT_NE(written.find(std::string(step.logLine) + "\n"), std::string::npos) << written;
        else
            EXPECT_EQ(written.find("CSerial::"), std::string::npos) << written;
    }
}

TEST(SerialPort, AClosedPortRefusesEveryOperationWithItsLogLine)
{
    TempLog log;
    SerialSession s;
    char buffer[8];
    DWORD count = 0;
    RunSteps(
        s, log,
        {
            {"close", [](SerialSession& s) { return s.port.Close(); }, 0, 0,
             "CSerial::Close - Method called when device is not open"},
            {"setup", [](SerialSession& s) { return s.port.Setup(); }, SERIAL_INVALID_HANDLE,
             SERIAL_INVALID_HANDLE, "CSerial::Setup - Device is not opened"},
            {"event char", [](SerialSession& s) { return s.port.SetEventChar('\n', true); },
             SERIAL_INVALID_HANDLE, SERIAL_INVALID_HANDLE,
             "CSerial::SetEventChar - Device is not opened"},
            {"mask", [](SerialSession& s) { return s.port.SetMask(1); }, SERIAL_INVALID_HANDLE,
             SERIAL_INVALID_HANDLE, "CSerial::SetMask - Device is not opened"},
            {"wait", [](SerialSession& s) { return s.port.WaitEvent(); }, SERIAL_INVALID_HANDLE,
             SERIAL_INVALID_HANDLE, "CSerial::WaitEvent - Device is not opened"},
            {"handshaking", [](SerialSession& s) { return s.port.SetupHandshaking(0); },
             SERIAL_INVALID_HANDLE, SERIAL_INVALID_HANDLE,
             "CSerial::SetupHandshaking - Device is not opened"},
            {"read timeouts", [](SerialSession& s) { return s.port.SetupReadTimeouts(0); },
             SERIAL_INVALID_HANDLE, SERIAL_INVALID_HANDLE,
             "CSerial::SetupReadTimeouts - Device is not opened"},
            {"baud rate", [](SerialSession& s) { return s.port.GetBaudrate(); }, -1,
             SERIAL_INVALID_HANDLE, "CSerial::GetBaudrate - Device is not opened"},
            {"data bits", [](SerialSession& s) { return s.port.GetDataBits(); }, -1,
             SERIAL_INVALID_HANDLE, "CSerial::GetDataBits - Device is not opened"},
            {"parity", [](SerialSession& s) { return s.port.GetParity(); }, -1,
             SERIAL_INVALID_HANDLE, "CSerial::GetParity - Device is not opened"},
            {"stop bits", [](SerialSession& s) { return s.port.GetStopBits(); }, -1,
             SERIAL_INVALID_HANDLE, "CSerial::GetStopBits - Device is not opened"},
            {"get handshaking", [](SerialSession& s) { return s.port.GetHandshaking(); }, -1,
             SERIAL_INVALID_HANDLE, "CSerial::GetHandshaking - Device is not opened"},
            {"get mask", [](SerialSession& s) { return long(s.port.GetEventMask()); }, 0,
             SERIAL_INVALID_HANDLE, "CSerial::GetEventMask - Device is not opened"},
            {"get event char", [](SerialSession& s) { return long(s.port.GetEventChar()); }, 0,
             SERIAL_INVALID_HANDLE, "CSerial::GetEventChar - Device is not opened"},
            {"write", [&](SerialSession& s) { return s.port.Write("x", &count); },
             SERIAL_INVALID_HANDLE, SERIAL_INVALID_HANDLE, "CSerial::Write - Device is not opened"},
            {"read", [&](SerialSession& s) { return s.port.Read(buffer, 8, &count); },
             SERIAL_INVALID_HANDLE, SERIAL_INVALID_HANDLE, "CSerial::Read - Device is not opened"},
        });
}

TEST(SerialPort, APortWithoutWaitsSetsUpReadsItsSettingsBackAndReportsEvents)
{
    TempLog log;
    SerialSession s;
    ASSERT_FALSE(s.pty.slave.empty());
    const CStrW name(s.pty.slave.c_str());
    RunSteps(
        s, log,
        {
            {"open", [&](SerialSession& s) { return s.port.Open(name); }, 0, 0, nullptr},
            {"open again", [&](SerialSession& s) { return s.port.Open(name); },
             SERIAL_ALREADY_INITIALIZED, SERIAL_ALREADY_INITIALIZED,
             "CSerial::Open - Port already opened"},
            {"the mask of the opening",
             [](SerialSession& s) { return long(s.port.GetEventMask()); }, 0xC1, 0, nullptr},
            {"setup 19200 7E2",
             [](SerialSession& s) { return s.port.Setup(19200, 7, EVENPARITY, TWOSTOPBITS); }, 0, 0,
             nullptr},
            {"baud", [](SerialSession& s) { return s.port.GetBaudrate(); }, 19200, 0, nullptr},
            // A pseudo-terminal carries eight bits without parity whatever it is told.
            {"bits", [](SerialSession& s) { return s.port.GetDataBits(); }, 8, 0, nullptr},
            {"parity", [](SerialSession& s) { return s.port.GetParity(); }, NOPARITY, 0, nullptr},
            {"stop", [](SerialSession& s) { return s.port.GetStopBits(); }, TWOSTOPBITS, 0,
             nullptr},
            {"a speed outside the classic list",
             [](SerialSession& s) { return s.port.Setup(256000, 8, NOPARITY, ONESTOPBIT); }, 0, 0,
             nullptr},
            {"its speed", [](SerialSession& s) { return s.port.GetBaudrate(); }, 256000, 0,
             nullptr},
            {"one stop bit", [](SerialSession& s) { return s.port.GetStopBits(); }, ONESTOPBIT, 0,
             nullptr},
            {"nine data bits", [](SerialSession& s) { return s.port.Setup(4800, 9); },
             kInvalidParameter, kInvalidParameter,
             "CSerial::Setup - Unable to set DCB information"},
            {"one and a half stop bits with eight data bits",
             [](SerialSession& s) { return s.port.Setup(4800, 8, NOPARITY, ONE5STOPBITS); },
             kInvalidParameter, kInvalidParameter,
             "CSerial::Setup - Unable to set DCB information"},
            {"hardware handshaking", [](SerialSession& s) { return s.port.SetupHandshaking(1); }, 0,
             0, nullptr},
            {"reads 1", [](SerialSession& s) { return s.port.GetHandshaking(); }, 1, 0, nullptr},
            {"software handshaking", [](SerialSession& s) { return s.port.SetupHandshaking(2); }, 0,
             0, nullptr},
            {"reads 2", [](SerialSession& s) { return s.port.GetHandshaking(); }, 2, 0, nullptr},
            {"handshaking mode 3", [](SerialSession& s) { return s.port.SetupHandshaking(3); },
             SERIAL_INVALID_ARG, SERIAL_INVALID_ARG, nullptr},
            {"read timeouts mode 2", [](SerialSession& s) { return s.port.SetupReadTimeouts(2); },
             SERIAL_INVALID_ARG, SERIAL_INVALID_ARG, nullptr},
            {"event char, mask kept",
             [](SerialSession& s) { return s.port.SetEventChar('\n', false); }, 0, 0, nullptr},
            {"the char", [](SerialSession& s) { return long(s.port.GetEventChar()); }, '\n', 0,
             nullptr},
            {"the mask unchanged", [](SerialSession& s) { return long(s.port.GetEventMask()); },
             0xC1, 0, nullptr},
            {"event char with the mask",
             [](SerialSession& s) { return s.port.SetEventChar('\n', true); }, 0, 0, nullptr},
            {"the mask with the event char",
             [](SerialSession& s) { return long(s.port.GetEventMask()); }, 0xC3, 0, nullptr},
            {"a wait with a timeout",
             [](SerialSession& s) { return s.port.WaitEvent(nullptr, 100); },
             SERIAL_INVALID_FUNCTION, SERIAL_INVALID_FUNCTION,
             "CSerial::WaitEvent - Overlapped I/O is disabled, specified parameters are illegal."},
            {"a read with a record",
             [](SerialSession& s) { return ReadStep(s, 8, &s.record, SERIAL_INFINITE); },
             SERIAL_INVALID_FUNCTION, SERIAL_INVALID_FUNCTION,
             "CSerial::Read - Overlapped I/O is disabled, specified parameters are illegal."},
            {"a write with a timeout",
             [](SerialSession& s) {
                 DWORD n = 0;
                 return s.port.Write("x", &n, nullptr, 100);
             },
             SERIAL_INVALID_FUNCTION, SERIAL_INVALID_FUNCTION,
             "CSerial::Write - Overlapped I/O is disabled, specified parameters are illegal."},
            {"bytes arrive",
             [](SerialSession& s) {
                 s.pty.Send("$GP");
                 const LONG r = s.port.WaitEvent();
                 return r == 0 ? long(s.port.GetLastEvent()) : r;
             },
             SERIAL_EV_RXCHAR, 0, nullptr},
            {"the event char arrives",
             [](SerialSession& s) {
                 s.pty.Send("GGA\n");
                 const LONG r = s.port.WaitEvent();
                 return r == 0 ? long(s.port.GetLastEvent()) : r;
             },
             SERIAL_EV_RXCHAR | SERIAL_EV_RXFLAG, 0, nullptr},
            {"the bytes the waits saw are read",
             [](SerialSession& s) {
                 const long r = ReadStep(s, 64, nullptr, SERIAL_INFINITE);
                 return r == 0 && s.read == "$GPGGA\n" ? 0 : -1;
             },
             0, 0, nullptr},
            {"close", [](SerialSession& s) { return s.port.Close(); }, 0, 0, nullptr},
        });
}

TEST(SerialPort, APortWithWaitsTimesOutAndTakesRecordsThatNeverWait)
{
    TempLog log;
    SerialSession s;
    ASSERT_FALSE(s.pty.slave.empty());
    const CStrW name(s.pty.slave.c_str());
    RunSteps(
        s, log,
        {
            {"open with waits", [&](SerialSession& s) { return s.port.Open(name, 0, 0, true); }, 0,
             0, nullptr},
            {"nothing comes within the timeout", [](SerialSession& s) { return TimedWait(s, 150); },
             SERIAL_TIMEOUT, SERIAL_TIMEOUT, nullptr},
            {"the wait lasted the timeout",
             [](SerialSession& s) { return s.took >= 140 && s.took < 2000 ? 0 : long(s.took); }, 0,
             SERIAL_TIMEOUT, nullptr},
            {"a wait with a record while nothing came",
             [](SerialSession& s) { return s.port.WaitEvent(&s.record); }, SERIAL_IO_PENDING,
             SERIAL_IO_PENDING, nullptr},
            {"the record is not signalled",
             [](SerialSession& s) { return long(s.record.signalled); }, 0, SERIAL_IO_PENDING,
             nullptr},
            {"bytes come: the record takes the event",
             [](SerialSession& s) {
                 s.pty.Send("abc");
                 ::usleep(20000);
                 const LONG r = s.port.WaitEvent(&s.record);
                 return r == 0 && s.record.signalled ? long(s.record.transferred) : -1;
             },
             SERIAL_EV_RXCHAR, 0, nullptr},
            {"blocking reads", [](SerialSession& s) { return s.port.SetupReadTimeouts(1); }, 0, 0,
             nullptr},
            {"six bytes asked, three there: the wait runs out with them",
             [](SerialSession& s) {
                 const long r = ReadStep(s, 6, nullptr, 100);
                 return r == SERIAL_TIMEOUT && s.read == "abc" ? 0 : -1;
             },
             0, SERIAL_TIMEOUT, nullptr},
            {"a blocking read with a record and too little there",
             [](SerialSession& s) {
                 s.pty.Send("de");
                 ::usleep(20000);
                 return ReadStep(s, 4, &s.record, SERIAL_INFINITE);
             },
             SERIAL_IO_PENDING, SERIAL_IO_PENDING, nullptr},
            {"asked again when everything is there",
             [](SerialSession& s) {
                 s.pty.Send("fg");
                 ::usleep(20000);
                 const long r = ReadStep(s, 4, &s.record, SERIAL_INFINITE);
                 return r == 0 && s.read == "defg" && s.record.transferred == 4 ? 0 : -1;
             },
             0, 0, nullptr},
            {"a write with a record goes out at once",
             [](SerialSession& s) {
                 DWORD n = 0;
                 const LONG r = s.port.Write("$PMTK220,1000*1F\r\n", &n, &s.record);
                 return r == 0 && n == 18 && s.record.signalled &&
                                s.pty.Receive(18) == "$PMTK220,1000*1F\r\n"
                            ? 0
                            : -1;
             },
             0, 0, nullptr},
            {"the line hangs up: the wait reports an error event",
             [](SerialSession& s) {
                 s.pty.HangUp();
                 const LONG r = s.port.WaitEvent(nullptr, 1000);
                 return r == 0 ? long(s.port.GetLastEvent()) : r;
             },
             SERIAL_EV_ERR, 0, nullptr},
            {"and a read fails", [](SerialSession& s) { return ReadStep(s, 4, nullptr, 100); },
             SERIAL_GEN_FAILURE, SERIAL_GEN_FAILURE, "CSerial::Read - Unable to read the data"},
            {"a mask without the error event",
             [](SerialSession& s) { return s.port.SetMask(SERIAL_EV_RXCHAR); }, 0, 0, nullptr},
            {"a wait on the hung-up line fails at once",
             [](SerialSession& s) { return TimedWait(s, 5000); }, SERIAL_GEN_FAILURE,
             SERIAL_GEN_FAILURE, "CSerial::WaitEvent - Unable to wait until COM event has arrived"},
            {"at once", [](SerialSession& s) { return s.took < 1000 ? 0 : long(s.took); }, 0,
             SERIAL_GEN_FAILURE, nullptr},
            {"close", [](SerialSession& s) { return s.port.Close(); }, 0, 0, nullptr},
        });
}

TEST(SerialPort, AFailedOpeningIsLoggedOnceWhileItsErrorRepeats)
{
    TempLog log;
    CSerial port;
    EXPECT_EQ(port.Open(CStrW(u"/dev/no-such-gps-port")), SERIAL_FILE_NOT_FOUND);
    EXPECT_EQ(port.Open(CStrW(u"no-such-gps-port")), SERIAL_FILE_NOT_FOUND);
    EXPECT_EQ(port.GetDevicePath(), "/dev/no-such-gps-port");
    const std::string text = log.Text();
    const size_t first = text.find("Open port /dev/no-such-gps-port error");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("ErrorCode: ", first), std::string::npos);
    EXPECT_EQ(text.find("Open port no-such-gps-port error"), std::string::npos);
    // A file that is no terminal is no port either.
    EXPECT_EQ(port.Open(CStrW(u"/dev/null")), SERIAL_FILE_NOT_FOUND);
    EXPECT_FALSE(port.IsOpen());
}

// Slot of a virtual member function (the Itanium C++ ABI keeps 1 + the byte offset of the
// table entry in a member function pointer), -1 for a non-virtual one.
template <typename Pmf> long SlotOf(Pmf pmf)
{
    static_assert(sizeof(Pmf) == 2 * sizeof(void*));
    uintptr_t words[2];
    std::memcpy(words, &pmf, sizeof words);
    return (words[0] & 1u) ? static_cast<long>((words[0] - 1) / sizeof(void*)) : -1;
}

struct SerialProbe : CSerial {
    virtual void ProbeExtra() { }
};

TEST(SerialPort, OperationsInTheirSlotOrder)
{
    using WriteText = LONG (CSerial::*)(const char*, DWORD*, SerialOverlapped*, DWORD);
    using WriteBuffer = LONG (CSerial::*)(const void*, DWORD, DWORD*, SerialOverlapped*, DWORD);
    // The destructor takes slots 0 and 1 (the complete and the deleting destructor).
    const std::pair<const char*, long> slots[] = {
        {"Open", SlotOf(&CSerial::Open)},
        {"Close", SlotOf(&CSerial::Close)},
        {"Setup", SlotOf(&CSerial::Setup)},
        {"SetEventChar", SlotOf(&CSerial::SetEventChar)},
        {"SetMask", SlotOf(&CSerial::SetMask)},
        {"WaitEvent", SlotOf(&CSerial::WaitEvent)},
        {"SetupHandshaking", SlotOf(&CSerial::SetupHandshaking)},
        {"SetupReadTimeouts", SlotOf(&CSerial::SetupReadTimeouts)},
        {"GetBaudrate", SlotOf(&CSerial::GetBaudrate)},
        {"GetDataBits", SlotOf(&CSerial::GetDataBits)},
        {"GetParity", SlotOf(&CSerial::GetParity)},
        {"GetStopBits", SlotOf(&CSerial::GetStopBits)},
        {"GetHandshaking", SlotOf(&CSerial::GetHandshaking)},
        {"GetEventMask", SlotOf(&CSerial::GetEventMask)},
        {"GetEventChar", SlotOf(&CSerial::GetEventChar)},
        {"Write (text)", SlotOf(static_cast<WriteText>(&CSerial::Write))},
        {"Write (buffer)", SlotOf(static_cast<WriteBuffer>(&CSerial::Write))},
        {"Read", SlotOf(&CSerial::Read)},
    };
    long expected = 2;
    for (const auto& [name, slot] : slots)
        EXPECT_EQ(slot, expected++) << name;
    EXPECT_EQ(SlotOf(&SerialProbe::ProbeExtra), 20);
    EXPECT_EQ(SlotOf(&CSerial::GetLastError), -1);
}

}  // namespace
