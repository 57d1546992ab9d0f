// Runs a fuzz target without libFuzzer: on the files named on the command line when the first
// argument is not a number, or on the seed files given after a round count and that many
// deterministic random mutations of them (bytes inserted, removed, replaced, repeated, cut;
// in markup also whole elements and their texts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string ReadFile(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void Run(const std::string& s)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The element that begins at a '<' of a start tag: up to the end of its end tag (or of the
// tag itself when it is empty); npos when the markup does not close.
size_t ElementEnd(const std::string& s, size_t start)
{
    int depth = 0;
    size_t i = start;
    while (i < s.size()) {
        size_t close = s.find('>', i);
        if (close == std::string::npos)
            return std::string::npos;
        const bool endTag = i + 1 < s.size() && s[i + 1] == '/';
        const bool empty = s[close - 1] == '/';
        const bool special = i + 1 < s.size() && (s[i + 1] == '?' || s[i + 1] == '!');
        if (!special) {
            if (endTag)
                --depth;
            else if (!empty)
                ++depth;
        }
        if (depth <= 0)
            return close + 1;
        i = s.find('<', close);
        if (i == std::string::npos)
            return std::string::npos;
    }
    return std::string::npos;
}

// Whole elements of a markup text removed, repeated or moved, and texts between tags changed,
// so that most mutants still parse and reach the code behind the parser.
void MutateMarkup(std::string& s, std::mt19937& rng)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '<' && s[i + 1] != '/' && s[i + 1] != '?' && s[i + 1] != '!')
            starts.push_back(i);
    if (starts.empty())
        return;
    const size_t a = starts[rng() % starts.size()];
    const size_t end = ElementEnd(s, a);
    if (end == std::string::npos)
        return;
    const std::string element = s.substr(a, end - a);
    switch (rng() % 4) {
    case 0:
        s.erase(a, end - a);
        break;
    case 1:
        s.insert(end, element);
        break;
    case 2: {  // moved before another element
        s.erase(a, end - a);
        size_t b = starts[rng() % starts.size()];
        s.insert(b < s.size() ? b : s.size(), element);
        break;
    }
    default: {  // the text after the start tag replaced
        size_t open = s.find('>', a);
        size_t next = s.find('<', open);
        if (open == std::string::npos || next == std::string::npos)
            return;
        static const char* const kTexts[] = {
            "",        "0",     "1",           "-1",     "0.5",         "1e308",  "nan",
            "#FF0000", "#ff00", "bold",        "italic", "normal",      "circle", "x",
            "stroke",  "fill",  "font-family", "  7  ",  "999999999999"};
        s.replace(open + 1, next - open - 1, kTexts[rng() % (sizeof kTexts / sizeof kTexts[0])]);
        break;
    }
    }
}

// Bytes that matter to the readers: quotes, separators, line ends, digits, markup.
const char kTokens[] = "\"\\=!\r\n ,.-0123456789<>/:#TRUEFALSEGEOSETABLE\x00\x01\x7f\xff";

}  // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    long rounds = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc > 1 && (!end || *end)) {
        for (int i = 1; i < argc; ++i)
            Run(ReadFile(argv[i]));
        return 0;
    }
    std::vector<std::string> seeds;
    for (int i = 2; i < argc; ++i)
        seeds.push_back(ReadFile(argv[i]));
    if (seeds.empty())
        seeds.push_back(std::string());
    long runs = 0;
    for (const std::string& s : seeds) {
        Run(s);
        ++runs;
    }
    std::mt19937 rng(20241214);
    const size_t nTokens = sizeof kTokens - 1;
    for (long r = 0; r < rounds; ++r) {
        std::string s = seeds[rng() % seeds.size()];
        if (s.find('<') != std::string::npos && rng() % 4 != 0) {
            const int edits = 1 + static_cast<int>(rng() % 6);
            for (int e = 0; e < edits; ++e)
                MutateMarkup(s, rng);
            Run(s);
            ++runs;
            continue;
        }
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 6) {
            case 0:
                s.insert(s.begin() + static_cast<long>(at), kTokens[rng() % nTokens]);
                break;
            case 1:
                if (at < s.size())
                    s.erase(at, 1 + rng() % 16);
                break;
            case 2:
                if (at < s.size())
                    s[at] = static_cast<char>(rng() % 3 ? kTokens[rng() % nTokens] : rng());
                break;
            case 3:  // a piece repeated elsewhere
                if (at < s.size()) {
                    std::string piece = s.substr(at, 1 + rng() % 64);
                    s.insert(rng() % (s.size() + 1), piece);
                }
                break;
            case 4:  // a 32-bit word overwritten (counts and sizes of binary forms)
                if (s.size() >= 4) {
                    size_t w = (rng() % (s.size() - 3)) & ~size_t(3);
                    uint32_t v = rng() % 2 ? rng() : static_cast<uint32_t>(rng() % 4096) - 2048;
                    for (int b = 0; b < 4; ++b)
                        s[w + b] = static_cast<char>(v >> (8 * b));
                }
                break;
            default:
                s.resize(at);
                break;
            }
        }
        Run(s);
        ++runs;
    }
    std::printf("%s: %ld inputs, no fault\n", argv[0], runs);
    return 0;
}
