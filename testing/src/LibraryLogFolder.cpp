// The library log linked into a test program (its own copy of the support code's logger) starts
// in the program's folder, build/tests. Before any test runs it is pointed at the test's log
// folder, the one TV_LOG_DIR names (testing/TestLogDir.h). This happens at the program's start,
// before the global environments are set up, so a test that wants another folder still sets its
// own.
#include <gtest/gtest.h>

#include <string>

#include "support/CLogger.h"
#include "testing/TestLogDir.h"

namespace {

class LibraryLogFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        const std::string folder = TestLogDir();
        if (!folder.empty())
            g_logger.SetLogDir(folder.c_str(), g_logger.GetOwnerWnd());
    }
};

[[maybe_unused]] const bool kListening =
    (::testing::UnitTest::GetInstance()->listeners().Append(new LibraryLogFolder), true);

}  // namespace
