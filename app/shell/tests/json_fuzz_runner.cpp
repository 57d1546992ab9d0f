// Runs the JSON fuzz target without libFuzzer: on the files named on the command line, or on
// seed documents and a number of deterministic random mutations of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The target is defined in json_fuzz.cpp; it reads the bytes in pairs, low byte first, as UTF-16
// code units and ignores a trailing odd byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Lays out each code unit low byte first, the order the fuzz target puts back together, so a seed
// reaches the reader unchanged: u"ab" becomes 61 00 62 00.
std::vector<uint8_t> Utf16(const std::u16string& s)
{
    std::vector<uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Seeds cover well-formed documents and texts that stop inside escapes, strings, numbers or nested
// containers, so the mutations start near the reader's error paths.
const char16_t* const kSeeds[] = {
    u"{\"a\": 1, \"b\": [true, false, null], \"c\": \"x\\n\\u00f5\"}",
    u"[{\"id\":12345678,\"x\":1.5e10,\"y\":-0.25E-3}]",
    u"{\"features\":[{\"type\":\"Feature\",\"properties\":{\"nimi\":\"Kuusik\",\"pindala\":1.25},"
    u"\"geometry\":{\"type\":\"Point\",\"coordinates\":[24.5,58.3]}}]}",
    u"[\"\\u12\", \"\\q\", \"open",
    u"[1e999999999, 1.2.3, 12a, nul]",
    u"{\"a\":{\"b\":[1,{\"c\":2}",
    u"[[[[[[[[[[]]]]]]]]]]",
    u"[\"ab\\",
};

// Mutation alphabet: JSON punctuation, escape letters, digits, exponent and literal letters,
// whitespace, and a few characters no JSON text allows.
const char16_t kTokens[] = u"{}[]\":,\\u0123456789.eE+-tfnrl \t\r\nx\x01\xD800";

}  // namespace

int main(int argc, char** argv)
{
    // std::atol gives 0 for text that does not start with a number, so file paths select this
    // mode; a path such as "12" would be taken as a count of rounds.
    if (argc > 1 && std::atol(argv[1]) == 0) {
        for (int i = 1; i < argc; ++i) {
            std::ifstream f(argv[i], std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                       std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        }
        return 0;
    }
    const long rounds = argc > 1 ? std::atol(argv[1]) : 10000;
    // A fixed seed makes every run produce the same inputs, so a failing input can be produced
    // again.
    std::mt19937 rng(20240611);
    long runs = 0;
    for (const char16_t* seed : kSeeds) {
        const auto b = Utf16(seed);
        LLVMFuzzerTestOneInput(b.data(), b.size());
        ++runs;
    }
    // The minus one leaves out the array's terminating null, so it is never inserted.
    const size_t nTokens = sizeof kTokens / sizeof kTokens[0] - 1;
    const size_t nSeeds = sizeof kSeeds / sizeof kSeeds[0];
    for (long r = 0; r < rounds; ++r) {
        std::u16string s = kSeeds[rng() % nSeeds];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, so an insertion can append and a resize can keep
            // the whole text.
            const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 4) {
            case 0:  // insert a token character
                s.insert(s.begin() + long(at), kTokens[rng() % nTokens]);
                break;
            case 1:  // delete
                if (at < s.size())
                    s.erase(at, 1 + rng() % 4);
                break;
            case 2:  // replace
                if (at < s.size())
                    s[at] = kTokens[rng() % nTokens];
                break;
            default:  // cut the text short
                s.resize(at);
                break;
            }
        }
        auto b = Utf16(s);
        // One run in sixteen drops the last byte, which the target's pairwise loop then ignores.
        if (rng() % 16 == 0 && !b.empty())
            b.pop_back();  // an odd byte count
        LLVMFuzzerTestOneInput(b.data(), b.size());
        ++runs;
    }
    std::printf("json fuzz: %ld inputs, no fault\n", runs);
    return 0;
}
