// The library log linked into a test program (its own copy of the support code's logger) starts
// in the program's folder, build/tests. Before any test runs it is pointed at the test's log
// folder, the one TV_LOG_DIR names. This happens at the program's start, before the global
// environments are set up, so a test that wants another folder still sets its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/CLogger.h"

namespace {

class LibraryLogFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        const char* folder = std::getenv("TV_LOG_DIR");
        if (folder && *folder)
            g_logger.SetLogDir(folder, g_logger.GetOwnerWnd());
    }
};

[[maybe_unused]] const bool kListening =
    (::testing::UnitTest::GetInstance()->listeners().Append(new LibraryLogFolder), true);

}  // namespace
