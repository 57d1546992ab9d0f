// The rooms of the workspace and what they include from each other: map/, the lowest, includes
// no other room; gps/, fieldwork/ and panels/ include from mapdialog/ only MapPanelOwner.h. The
// compiler sees one include folder for all rooms, so only this check holds these rules for the
// headers (the libraries hold the linking).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The room of a file of the workspace at root: the folder below include/workspace/ or src/;
// empty for a file outside them.
std::string RoomOf(const fs::path& root, const fs::path& file)
{
    for (const fs::path& base : {root / "include" / "workspace", root / "src"}) {
        const fs::path rel = file.lexically_normal().lexically_relative(base);
        if (!rel.empty() && *rel.begin() != ".." && std::distance(rel.begin(), rel.end()) > 1)
            return rel.begin()->string();
    }
    return {};
}

bool Allowed(const std::string& room, const std::string& target, const fs::path& header)
{
    if (target.empty() || target == room)
        return true;
    if (room == "map")
        return false;
    if (target == "mapdialog" && (room == "gps" || room == "fieldwork" || room == "panels"))
        return header.filename() == "MapPanelOwner.h";
    return true;
}

// The header a line includes ("#include <name>" or "#include \"name\"", spaces allowed around
// '#'), with its opening delimiter; false for any other line.
bool IncludeOf(const std::string& line, char& open, std::string& name)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"'))
        return false;
    const size_t end = line.find_first_of("\">", i + 1);
    if (end == std::string::npos || end == i + 1)
        return false;
    open = line[i];
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// Every include of a file under root's include/workspace/ and src/ that its room may not have,
// as "file:line: header".
std::vector<std::string> Violations(const fs::path& root)
{
    std::vector<std::string> found;
    for (const fs::path& base : {root / "include" / "workspace", root / "src"}) {
        if (!fs::is_directory(base))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (!entry.is_regular_file())
                continue;
            const fs::path& file = entry.path();
            const std::string room = RoomOf(root, file);
            std::ifstream in(file);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                char open = 0;
                std::string name;
                if (!IncludeOf(line, open, name))
                    continue;
                fs::path header;
                if (name.rfind("workspace/", 0) == 0)
                    header = root / "include" / name;
                else if (open == '"' && fs::exists(file.parent_path() / name))
                    header = file.parent_path() / name;
                else
                    continue;  // a header of another part of the program
                if (!Allowed(room, RoomOf(root, header), header))
                    found.push_back(fs::relative(file, root).string() + ":" +
                                    std::to_string(number) + ": " + name);
            }
        }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += "\n  " + l;
    return text;
}

TEST(WorkspaceLayering, NoRoomIncludesWhatItsPlaceForbids)
{
    const std::vector<std::string> found = Violations(WORKSPACE_DIR);
    EXPECT_TRUE(found.empty()) << "includes against the layering:" << Joined(found);
}

TEST(WorkspaceLayering, TheCheckFindsEveryFormOfAForbiddenInclude)
{
    struct Case {
        const char* file;     // below the workspace folder
        const char* include;  // the line
        bool forbidden;
    };
    const Case cases[] = {
        {"src/map/MapHost.cpp", "#include \"workspace/gps/Coords.h\"", true},
        {"include/workspace/map/Sound.h", "#include \"../mapdialog/MapPanelOwner.h\"", true},
        {"src/map/Sound.cpp", "#include <workspace/panels/PanelSupport.h>", true},
        {"src/map/MapHost.cpp", "#include \"workspace/map/LayerNames.h\"", false},
        {"src/map/MapHost.cpp", "#include \"MapControl.h\"", false},
        {"src/panels/DialogGps.cpp", "#include \"workspace/mapdialog/MapPanelOwner.h\"", false},
        {"src/panels/DialogGps.cpp", "#include \"workspace/mapdialog/DialogMap.h\"", true},
        {"src/panels/DialogGps.cpp", "  #  include \"workspace/mapdialog/InfoWorker.h\"", true},
        {"src/panels/DialogGps.cpp", "// #include \"workspace/mapdialog/DialogMap.h\"", false},
        {"src/panels/DialogGps.cpp", "#include \"workspace/map/MapHost.h\"", false},
        {"include/workspace/gps/GpsSession.h", "#include \"workspace/mapdialog/MapToolState.h\"",
         true},
        {"src/gps/GpsTrack.cpp", "#include \"workspace/map/LayerNames.h\"", false},
        {"src/fieldwork/WorkArea.cpp", "#include \"workspace/mapdialog/DialogMap.h\"", true},
        {"src/mapdialog/DialogMap.cpp", "#include \"workspace/panels/DialogGps.h\"", false},
    };
    const fs::path root =
        fs::temp_directory_path() / ("workspace_layering_test." + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.include);
        fs::remove_all(root);
        for (const char* header : {"mapdialog/MapPanelOwner.h", "mapdialog/DialogMap.h"}) {
            fs::create_directories((root / "include" / "workspace" / header).parent_path());
            std::ofstream(root / "include" / "workspace" / header) << "#pragma once\n";
        }
        fs::create_directories((root / c.file).parent_path());
        std::ofstream(root / c.file) << "// a file of the room\n" << c.include << "\n";
        const std::vector<std::string> found = Violations(root);
        if (c.forbidden) {
            ASSERT_EQ(found.size(), 1u) << Joined(found);
            EXPECT_EQ(found[0].rfind(std::string(c.file) + ":2: ", 0), 0u) << found[0];
        } else {
            EXPECT_TRUE(found.empty()) << Joined(found);
        }
    }
    fs::remove_all(root);
}

}  // namespace
