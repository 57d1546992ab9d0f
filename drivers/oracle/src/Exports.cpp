// The exports of liboracle: the calls that the vector driver's Oracle Spatial source makes by
// name. Connections are handles checked against the live ones; every call on one connection
// runs alone.
#include <cstring>
#include <string>
#include <type_traits>

#include "Connection.h"
#include "Exports.h"
#include "SdoGeometry.h"
#include "platform/export.h"

using oracle::Connection;
using oracle::FindConnection;

namespace {

// Copies at most ORACLE_MESSAGE_BUFFER - 1 bytes and always ends with a NUL, so the buffer must
// hold ORACLE_MESSAGE_BUFFER bytes; longer text is cut, and a null buffer is left alone.
void copyMessage(char* buffer, const std::string& text)
{
    if (!buffer)
        return;
    size_t n = std::min(text.size(), static_cast<size_t>(ORACLE_MESSAGE_BUFFER - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

}  // namespace

// (database, 0, user, password, 0, message buffer, 1): the connection, or 0 with the reason in
// the message buffer. Neither the buffer nor anything else ever receives the password.
TV_EXTERN_C intptr_t Connect(const char* database, int, const char* user, const char* password, int,
                             char* message, int)
{
    std::string error;
    std::unique_ptr<Connection> c = Connection::Open(database, user, password, &error);
    if (!c) {
        copyMessage(message, error);
        return 0;
    }
    // On success the buffer is emptied, so the caller does not read a reason left over from an
    // earlier call.
    copyMessage(message, "");
    // The registry takes ownership of the connection; the handle returned is what the other
    // exports pass to FindConnection.
    return oracle::RegisterConnection(std::move(c));
}

TV_EXTERN_C intptr_t Disconnect(intptr_t connection)
{
    return oracle::UnregisterConnection(connection) ? 1 : 0;
}

TV_EXTERN_C intptr_t Execute(intptr_t connection, const char* statement)
{
    // The shared pointer keeps the connection alive for the whole call, even if another thread
    // disconnects the handle meanwhile; an unknown handle gives 0 without touching any state.
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    // The per-connection mutex serialises calls on one connection; calls on different connections
    // do not wait on each other here.
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->Execute(statement) ? 1 : 0;
}

TV_EXTERN_C intptr_t Fetch(intptr_t connection)
{
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->Fetch() ? 1 : 0;
}

TV_EXTERN_C intptr_t GetData(intptr_t connection, int column, char* buffer, int bufferSize)
{
    // The buffer is emptied before the lookup, so an unknown handle or a failed read still leaves
    // a terminated empty string; a buffer size of 0 means nothing is written.
    if (buffer && bufferSize > 0)
        buffer[0] = 0;
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->GetData(column, buffer, bufferSize) ? 1 : 0;
}

TV_EXTERN_C intptr_t GetColumns(intptr_t connection)
{
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    // Returns the count itself, so an unknown handle and a result with no columns both give 0.
    return c->GetColumns();
}

TV_EXTERN_C intptr_t GetField(intptr_t connection, int column, char* name, int* type, int* size,
                              int* precision, int* scale)
{
    // As in GetData, the name is emptied first, so every failure path leaves no stale text.
    if (name)
        name[0] = 0;
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->GetField(column, name, type, size, precision, scale) ? 1 : 0;
}

TV_EXTERN_C intptr_t GetSpatialObject(intptr_t connection, SdoGeometryRecord** record)
{
    // The out pointer is nulled first, so on any failure the caller holds nothing to free.
    if (record)
        *record = nullptr;
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->GetSpatialObject(record) ? 1 : 0;
}

// The connection handle is not used and no lock is taken, because the record is one block of its
// own released by FreeSdoRecord; *record is nulled, so a second call passes null to free, which
// does nothing.
TV_EXTERN_C intptr_t FreeSpatialObject(intptr_t, SdoGeometryRecord** record)
{
    if (!record)
        return 0;
    oracle::FreeSdoRecord(*record);
    *record = nullptr;
    return 1;
}

TV_EXTERN_C intptr_t SetSDO_Object(intptr_t connection, const double* xy, const int* partCounts,
                                   int partCount, int type, int srid)
{
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->SetGeometryBind(xy, partCounts, partCount, type, srid) ? 1 : 0;
}

TV_EXTERN_C intptr_t SetBindText(intptr_t connection, const char* name, const char* value)
{
    auto c = FindConnection(connection);
    if (!c)
        return 0;
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->SetTextBind(name, value) ? 1 : 0;
}

TV_EXTERN_C intptr_t GetLastErrorMessage(intptr_t connection, char* buffer)
{
    auto c = FindConnection(connection);
    if (!c) {
        // An unknown handle still yields 1 with a not-connected message, so the caller always has
        // text to show.
        copyMessage(buffer, "ORA-03114: not connected to ORACLE");
        return 1;
    }
    std::lock_guard<std::mutex> lock(c->mutex);
    copyMessage(buffer, c->LastError());
    return 1;
}

// The exports have exactly the types their callers bind them by.
static_assert(std::is_same_v<decltype(&Connect), OracleConnectFn>);
static_assert(std::is_same_v<decltype(&Disconnect), OracleDisconnectFn>);
static_assert(std::is_same_v<decltype(&Execute), OracleExecuteFn>);
static_assert(std::is_same_v<decltype(&Fetch), OracleFetchFn>);
static_assert(std::is_same_v<decltype(&GetData), OracleGetDataFn>);
static_assert(std::is_same_v<decltype(&GetColumns), OracleGetColumnsFn>);
static_assert(std::is_same_v<decltype(&GetField), OracleGetFieldFn>);
static_assert(std::is_same_v<decltype(&GetSpatialObject), OracleGetSpatialObjectFn>);
static_assert(std::is_same_v<decltype(&FreeSpatialObject), OracleFreeSpatialObjectFn>);
static_assert(std::is_same_v<decltype(&SetSDO_Object), OracleSetSdoObjectFn>);
static_assert(std::is_same_v<decltype(&SetBindText), OracleSetBindTextFn>);
static_assert(std::is_same_v<decltype(&GetLastErrorMessage), OracleGetLastErrorMessageFn>);
