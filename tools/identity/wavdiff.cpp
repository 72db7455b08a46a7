// Peak difference between the renders of two builds, file by file, in dBFS: for changes that may
// move samples by rounding but must not be heard (a faster filter bank, a reverb without its
// anti-denormal steps). Reads the 32-bit float WAV files morvanta-render writes; standard library
// only, so it runs wherever the renders are.
//
//   morvanta-wavdiff A.wav B.wav      one pair
//   morvanta-wavdiff DIR_A DIR_B      every *.wav of DIR_A against the same name in DIR_B

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Samples
{
    int channels = 0;
    std::vector<float> data;   // interleaved
};

uint32_t le32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// Plain (format 3) and extensible (0xFFFE) float WAV; anything else is refused, not guessed at.
std::optional<Samples> readFloatWav (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), {});

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;

    Samples out;
    bool isFloat = false;

    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + at;
        const size_t size = le32 (chunk + 4);
        const size_t body = at + 8;

        if (body + size > bytes.size())
            return std::nullopt;

        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            const auto format = le16 (chunk + 8);
            out.channels = le16 (chunk + 10);
            const auto bits = le16 (chunk + 22);
            isFloat = bits == 32 && (format == 3 || (format == 0xFFFE && size >= 40 && le16 (chunk + 32) == 3));
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (! isFloat || out.channels <= 0)
                return std::nullopt;

            out.data.resize (size / 4);
            std::memcpy (out.data.data(), bytes.data() + body, out.data.size() * 4);
            return out;
        }

        at = body + size + (size & 1);
    }

    return std::nullopt;
}

double toDb (double peak) { return peak > 0.0 ? 20.0 * std::log10 (peak) : -INFINITY; }

// Prints one line; returns the peak difference, or a negative number when the pair cannot be read
// or does not have the same shape.
double comparePair (const fs::path& a, const fs::path& b, const std::string& name)
{
    const auto left = readFloatWav (a), right = readFloatWav (b);

    if (! left || ! right)
    {
        std::printf ("%-40s unreadable (not a 32-bit float WAV, or missing)\n", name.c_str());
        return -1.0;
    }

    if (left->channels != right->channels || left->data.size() != right->data.size())
    {
        std::printf ("%-40s different length or channel count\n", name.c_str());
        return -1.0;
    }

    double peak = 0.0, signal = 0.0;

    for (size_t i = 0; i < left->data.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (left->data[i] - right->data[i]));
        signal = std::max (signal, (double) std::abs (left->data[i]));
    }

    std::printf ("%-40s difference %8.1f dBFS   (signal peak %6.1f dBFS)\n", name.c_str(), toDb (peak), toDb (signal));
    return peak;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: morvanta-wavdiff A.wav B.wav | DIR_A DIR_B\n");
        return 2;
    }

    const fs::path a = argv[1], b = argv[2];
    std::vector<std::pair<fs::path, fs::path>> pairs;

    if (fs::is_directory (a))
    {
        for (const auto& entry : fs::directory_iterator (a))
            if (entry.path().extension() == ".wav")
                pairs.emplace_back (entry.path(), b / entry.path().filename());

        std::sort (pairs.begin(), pairs.end());
    }
    else
    {
        pairs.emplace_back (a, b);
    }

    double worst = 0.0;
    std::string worstName = "-";
    bool failed = pairs.empty();

    for (const auto& [left, right] : pairs)
    {
        const auto name = left.filename().string();
        const double peak = comparePair (left, right, name);

        if (peak < 0.0)
            failed = true;
        else if (peak >= worst)
        {
            worst = peak;
            worstName = name;
        }
    }

    std::printf ("%zu files, worst difference %.1f dBFS (%s)\n", pairs.size(), toDb (worst), worstName.c_str());
    return failed ? 1 : 0;
}
