// The program log linked into a test program (TheAppLog of the shell code) starts in the
// program's folder, build/tests. Before any test runs it is pointed at the test's log folder,
// the one TV_LOG_DIR names (testing/TestLogDir.h), created first: the log itself creates no
// folder, and in a missing one its lines would go to the current folder. Tests that read what
// was logged still give it a folder of their own (testing/LogFolder.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/AppLog.h"
#include "testing/TestLogDir.h"

namespace {

class ProgramLogFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        const std::string folder = TestLogDir();
        if (folder.empty())
            return;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        TheAppLog().SetFolder(CStrW(folder.c_str()));
    }
};

[[maybe_unused]] const bool kListening =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ProgramLogFolder), true);

}  // namespace
