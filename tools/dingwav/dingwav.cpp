// Writes the alarm sound: a bell of 0.7 s at 22050 Hz, 16-bit PCM mono, in a RIFF WAVE file.
//   dingwav <output.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 0.7;
constexpr double kPi = 3.14159265358979323846;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// The samples: a fundamental of 1318.5 Hz (E6) with a partial at 2.76 times it, as a small
// bell has, each fading at its own rate after a 5 ms attack.
std::vector<int16_t> Samples()
{
    const int count = int(kRate * kSeconds);
    std::vector<int16_t> samples(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        const double attack = std::min(1.0, t / 0.005);
        const double v = 0.6 * std::exp(-t * 6.0) * std::sin(2 * kPi * 1318.5 * t) +
                         0.25 * std::exp(-t * 11.0) * std::sin(2 * kPi * 1318.5 * 2.76 * t);
        samples[i] = int16_t(std::lround(32767 * 0.9 * attack * v));
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dingwav <output.wav>\n");
        return 2;
    }
    const std::vector<int16_t> samples = Samples();
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, kRate);
    PutU32(out, kRate * 2);  // bytes per second
    PutU16(out, 2);          // bytes per frame
    PutU16(out, 16);         // bits per sample
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (int16_t s : samples)
        PutU16(out, uint16_t(s));
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
