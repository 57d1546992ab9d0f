// What the build cannot hold of the workspace's rooms. Each room is a library with its own
// include folder, linked only to the rooms below it, and each of its public headers is compiled
// alone, its inline functions linked with the room: so a room's source or header that includes a
// header of a room above does not compile, and one that calls into it does not link, whether or
// not a source of the room includes that header. Left to this check:
// - a quoted include reaching another room's files by a relative path, which the compiler
//   resolves beside the including file whatever the include folders;
// - a room's build file naming a room that is not below it, or an include folder of its own;
// - a source or header outside every room (where no library's rules apply);
// - the direct SetMode calls on the map control: the map's tool is chosen with
//   CDialogMap::SetTool except in the steps DialogMap.h names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rooms, each with its height: a room may take only from rooms of a lower height.
const std::map<std::string, int>& Rooms()
{
    static const std::map<std::string, int> rooms = {
        {"map", 0},        {"gps", 1},    {"fieldwork", 1},
        {"panelowner", 2}, {"panels", 3}, {"mapdialog", 4},
    };
    return rooms;
}

// The direct SetMode calls the code may have, as "file function" (one entry per call): the
// host's first tool, SetTool itself, the click-to-pick's pick tool and back, the selection
// bar's Info.
const std::vector<std::string>& NamedSetModeCalls()
{
    static const std::vector<std::string> calls = {
        "map/src/MapHost.cpp CMapHost::Create",
        "mapdialog/src/DialogMap.cpp CDialogMap::OnLButtonUp",
        "mapdialog/src/DialogMap.cpp CDialogMap::OnLButtonUp",
        "mapdialog/src/DialogMap.cpp CDialogMap::SetTool",
        "panels/src/DialogMapSelect.cpp CDialogMapSelect::OnInfo",
    };
    return calls;
}

bool IsSource(const fs::path& file)
{
    const std::string ext = file.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inc";
}

// The room folder a path lies in (the first folder below the workspace), empty for none.
std::string RoomOf(const fs::path& root, const fs::path& file)
{
    const fs::path rel = file.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty() || *rel.begin() == "..")
        return {};
    const std::string first = rel.begin()->string();
    return Rooms().count(first) ? first : std::string();
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The header a line includes with quotes ("#include \"name\"", spaces allowed around '#');
// false for any other line.
bool QuotedIncludeOf(const std::string& line, std::string& name)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || line[i] != '"')
        return false;
    const size_t end = line.find('"', i + 1);
    if (end == std::string::npos || end == i + 1)
        return false;
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// The rooms a build file names as "workspace_<room>" (a whole word of small letters after
// the underscore), each with the word as written.
std::vector<std::pair<std::string, std::string>> RoomTargets(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> found;
    const std::string prefix = "workspace_";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        if (at > 0 && IsWordChar(text[at - 1]))
            continue;
        size_t end = at + prefix.size();
        while (end < text.size() && text[end] >= 'a' && text[end] <= 'z')
            ++end;
        if (end == at + prefix.size() || (end < text.size() && IsWordChar(text[end])))
            continue;
        found.emplace_back(text.substr(at + prefix.size(), end - at - prefix.size()),
                           text.substr(at, end - at));
    }
    return found;
}

// The argument texts of every target_include_directories(...) in a build file.
std::vector<std::string> IncludeFolderCalls(const std::string& text)
{
    std::vector<std::string> found;
    const std::string name = "target_include_directories";
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t open = text.find_first_not_of(" \t\n", at + name.size());
        if (open == std::string::npos || text[open] != '(')
            continue;
        const size_t close = text.find(')', open);
        if (close != std::string::npos)
            found.push_back(text.substr(open + 1, close - open - 1));
    }
    return found;
}

// A target_include_directories call's arguments name the room's own include folder and no
// other: the target, then scope words, then "${CMAKE_CURRENT_SOURCE_DIR}/include" alone.
bool OnlyOwnIncludeFolder(const std::string& arguments)
{
    std::istringstream words(arguments);
    std::string word;
    words >> word;  // the target
    int own = 0;
    while (words >> word) {
        if (word == "PUBLIC" || word == "PRIVATE" || word == "INTERFACE" || word == "SYSTEM" ||
            word == "BEFORE" || word == "AFTER")
            continue;
        if (word != "${CMAKE_CURRENT_SOURCE_DIR}/include")
            return false;
        ++own;
    }
    return own > 0;
}

// A build file sets include folders for everything in its directory (include_directories).
bool HasDirectoryIncludeFolders(const std::string& text)
{
    const std::string name = "include_directories(";
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
        if (at == 0 || !IsWordChar(text[at - 1]))
            return true;
    return false;
}

// A name of the form "a", "a::b" or "a::~b".
bool IsQualifiedName(const std::string& s)
{
    size_t i = 0;
    while (true) {
        if (i < s.size() && s[i] == '~' && i > 0)
            ++i;
        if (i >= s.size() || !(std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_'))
            return false;
        while (i < s.size() && IsWordChar(s[i]))
            ++i;
        if (i == s.size())
            return true;
        if (s.compare(i, 2, "::") != 0)
            return false;
        i += 2;
    }
}

// The function whose definition a line begins: a line starting with a letter whose text up
// to its first '(' holds no '=' or ';' and ends in a qualified name; empty for other lines.
std::string DefinedFunction(const std::string& code)
{
    const size_t open = code.find('(');
    if (open == std::string::npos || code.empty() ||
        !std::isalpha(static_cast<unsigned char>(code[0])))
        return std::string();
    std::string head = code.substr(0, open);
    if (head.find_first_of("=;") != std::string::npos)
        return std::string();
    head.erase(head.find_last_not_of(" \t") + 1);
    for (size_t start = 1; start < head.size(); ++start)
        if (IsWordChar(head[start]) && !IsWordChar(head[start - 1]) &&
            IsQualifiedName(head.substr(start)))
            return head.substr(start);
    return std::string();
}

// How many direct calls "SetMode(" (spaces allowed before the parenthesis) a line holds.
int SetModeCallsIn(const std::string& code)
{
    int calls = 0;
    const std::string name = "SetMode";
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (at > 0 && IsWordChar(code[at - 1]))
            continue;
        const size_t next = code.find_first_not_of(" \t", at + name.size());
        if (next != std::string::npos && code[next] == '(')
            ++calls;
    }
    return calls;
}

std::string Place(const fs::path& root, const fs::path& file, int line)
{
    return fs::relative(file, root).string() + ":" + std::to_string(line);
}

// Every breach of the rules in the workspace at root, as "file:line: what".
std::vector<std::string> Breaches(const fs::path& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file())
            continue;
        const std::string room = RoomOf(root, file);
        const fs::path rel = fs::relative(file, root);
        if (file.filename() == "CMakeLists.txt" && !room.empty()) {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            for (const auto& [other, word] : RoomTargets(text)) {
                if (other == room)
                    continue;
                if (!Rooms().count(other) || Rooms().at(other) >= Rooms().at(room))
                    found.push_back(rel.string() + ": links " + word);
            }
            for (const std::string& folders : IncludeFolderCalls(text)) {
                if (!OnlyOwnIncludeFolder(folders))
                    found.push_back(rel.string() + ": include folder target_include_directories(" +
                                    folders + ")");
            }
            if (HasDirectoryIncludeFolders(text))
                found.push_back(rel.string() + ": include folder include_directories");
            continue;
        }
        if (!IsSource(file))
            continue;
        if (room.empty()) {
            if (*rel.begin() != "tests")
                found.push_back(rel.string() + ": outside every room");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string name;
            if (!QuotedIncludeOf(line, name) || !fs::exists(file.parent_path() / name))
                continue;
            const fs::path target = (file.parent_path() / name).lexically_normal();
            if (RoomOf(root, target) != room || name.find("..") != std::string::npos)
                found.push_back(Place(root, file, number) + ": includes " + name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The direct SetMode calls in the rooms' sources, as "file function", sorted; the function is
// the last one whose definition begins at the start of a line before the call.
std::vector<std::string> SetModeCalls(const fs::path& root)
{
    std::vector<std::string> calls;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || !IsSource(file) || RoomOf(root, file).empty())
            continue;
        std::ifstream in(file);
        std::string line;
        std::string function;
        while (std::getline(in, line)) {
            const size_t comment = line.find("//");
            std::string code = line.substr(0, comment);
            code.erase(code.find_last_not_of(" \t") + 1);
            const std::string defined = DefinedFunction(code);
            if (!defined.empty() && code.back() != ';')
                function = defined;
            for (int c = SetModeCallsIn(code); c > 0; --c)
                calls.push_back(fs::relative(file, root).string() + " " + function);
        }
    }
    std::sort(calls.begin(), calls.end());
    return calls;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += "\n  " + l;
    return text;
}

TEST(WorkspaceLayering, NoRoomBreaksWhatTheBuildCannotHold)
{
    const std::vector<std::string> found = Breaches(WORKSPACE_DIR);
    EXPECT_TRUE(found.empty()) << "against the layering:" << Joined(found);
}

TEST(WorkspaceLayering, TheDirectSetModeCallsAreTheNamedOnes)
{
    EXPECT_EQ(SetModeCalls(WORKSPACE_DIR), NamedSetModeCalls())
        << "direct SetMode calls:" << Joined(SetModeCalls(WORKSPACE_DIR));
}

// A workspace of its own, made of the given files (below it) and their texts, removed at the end.
class Tree {
public:
    Tree()
        : root(fs::temp_directory_path() / ("workspace_layering_test." + std::to_string(getpid())))
    {
        fs::remove_all(root);
        Write("map/include/workspace/map/MapHost.h", "#pragma once\n");
        Write("mapdialog/include/workspace/mapdialog/DialogMap.h", "#pragma once\n");
        Write("panels/src/Panel.h", "#pragma once\n");
    }
    ~Tree() { fs::remove_all(root); }
    void Write(const std::string& file, const std::string& text)
    {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    }
    const fs::path root;
};

TEST(WorkspaceLayering, TheCheckFindsRelativeIncludesUpwardLinksForeignIncludeFoldersAndStrayFiles)
{
    struct Case {
        const char* file;  // below the workspace folder
        const char* text;
        const char* breach;  // the start of the one breach found, or null for none
    };
    const Case cases[] = {
        {"panels/src/A.cpp", "#include \"../../mapdialog/include/workspace/mapdialog/DialogMap.h\"",
         "panels/src/A.cpp:1: includes"},
        {"map/include/workspace/map/A.h",
         "  #  include \"../../../../mapdialog/include/workspace/mapdialog/DialogMap.h\"",
         "map/include/workspace/map/A.h:1: includes"},
        {"panels/src/A.cpp", "#include \"Panel.h\"", nullptr},
        {"panels/src/A.cpp", "#include \"workspace/mapdialog/DialogMap.h\"", nullptr},
        {"panels/src/A.cpp",
         "// #include \"../../mapdialog/include/workspace/mapdialog/DialogMap.h\"", nullptr},
        {"include/workspace/Through.h", "#include \"workspace/mapdialog/DialogMap.h\"",
         "include/workspace/Through.h: outside every room"},
        {"shared/Helper.cpp", "int helper;", "shared/Helper.cpp: outside every room"},
        {"tests/helper.h", "#pragma once", nullptr},
        {"gps/CMakeLists.txt", "target_link_libraries(workspace_gps PUBLIC workspace_fieldwork)",
         "gps/CMakeLists.txt: links workspace_fieldwork"},
        {"panels/CMakeLists.txt",
         "target_link_libraries(workspace_panels PUBLIC workspace_mapdialog)",
         "panels/CMakeLists.txt: links workspace_mapdialog"},
        {"panels/CMakeLists.txt",
         "target_link_libraries(workspace_panels PUBLIC workspace_panelowner workspace_map)",
         nullptr},
        {"panels/CMakeLists.txt",
         "target_include_directories(workspace_panels PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include\n"
         "  ${CMAKE_CURRENT_SOURCE_DIR}/../mapdialog/include)",
         "panels/CMakeLists.txt: include folder"},
        {"panels/CMakeLists.txt",
         "target_include_directories(workspace_panels PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include\n"
         "  ${CMAKE_SOURCE_DIR}/app/workspace/mapdialog/include)",
         "panels/CMakeLists.txt: include folder"},
        {"panels/CMakeLists.txt", "include_directories(${CMAKE_SOURCE_DIR}/app/workspace)",
         "panels/CMakeLists.txt: include folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " | " + c.text);
        Tree tree;
        tree.Write(c.file, std::string(c.text) + "\n");
        const std::vector<std::string> found = Breaches(tree.root);
        if (c.breach) {
            ASSERT_EQ(found.size(), 1u) << Joined(found);
            EXPECT_EQ(found[0].rfind(c.breach, 0), 0u) << found[0];
        } else {
            EXPECT_TRUE(found.empty()) << Joined(found);
        }
    }
}

TEST(WorkspaceLayering, TheGuardFindsEveryDirectSetModeCall)
{
    struct Case {
        const char* text;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"void CDialogMapEdit::OnTool()\n{\n    control->SetMode(MODE_PAN);\n}\n",
         {"panels/src/A.cpp CDialogMapEdit::OnTool"}},
        {"void CDialogMapEdit::OnTool()\n{\n    control -> SetMode (MODE_PAN);\n"
         "    if (x) control->SetMode(MODE_PICK);\n}\n",
         {"panels/src/A.cpp CDialogMapEdit::OnTool", "panels/src/A.cpp CDialogMapEdit::OnTool"}},
        {"void CDialogMapEdit::OnTool()\n{\n    // no control->SetMode(MODE_PAN): SetTool\n"
         "    mapDialog->SetTool(MODE_PAN);\n}\n",
         {}},
        {"static void Helper(MapControl* control);\nvoid CDialogMapEdit::OnTool()\n{\n"
         "    Helper(control);\n}\nvoid Helper(MapControl* control) { control->SetMode(1); }\n",
         {"panels/src/A.cpp Helper"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tree tree;
        tree.Write("panels/src/A.cpp", c.text);
        EXPECT_EQ(SetModeCalls(tree.root), c.calls);
    }
}

}  // namespace
