// GDAL's messages raised during the driver's own calls go to the driver's log.
#pragma once

#include <string>

// While alive, GDAL errors and warnings raised on this thread are written to the library log
// (errors always, warnings as debug lines) instead of going to the process-wide handler.
// The last error text is kept for the caller's own message.
class CGdalErrorScope {
public:
    CGdalErrorScope();
    ~CGdalErrorScope();
    CGdalErrorScope(const CGdalErrorScope&) = delete;
    CGdalErrorScope& operator=(const CGdalErrorScope&) = delete;

    const std::string& LastError() const { return lastError; }
    int ErrorCount() const { return errorCount; }

    std::string lastError;
    int errorCount = 0;
};
