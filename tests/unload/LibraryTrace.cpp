#include "LibraryTrace.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace morvanta::unload
{

namespace fs = std::filesystem;

std::set<int> threadIds()
{
    std::set<int> ids;

    for (const auto& entry : fs::directory_iterator ("/proc/self/task"))
        ids.insert (std::atoi (entry.path().filename().c_str()));

    return ids;
}

std::string newThreads (const std::set<int>& before, const std::set<int>& now)
{
    std::string found;

    for (int id : now)
    {
        if (before.count (id) != 0)
            continue;

        std::string name;
        std::ifstream comm ("/proc/self/task/" + std::to_string (id) + "/comm");
        std::getline (comm, name);
        found += (found.empty() ? "" : ", ") + std::to_string (id) + " \"" + name + "\"";
    }

    return found;
}

std::string threadsLeft (const std::set<int>& before)
{
    for (int i = 0; i < 20; ++i)
    {
        if (newThreads (before, threadIds()).empty())
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return newThreads (before, threadIds());
}

bool isMapped (const fs::path& file)
{
    std::error_code error;
    const auto wanted = fs::canonical (file, error);

    if (error)
        throw std::runtime_error ("no such file: " + file.string());

    std::ifstream maps ("/proc/self/maps");
    std::string line;

    // The path is the last field and may hold spaces; it starts at the first '/'.
    while (std::getline (maps, line))
        if (const auto slash = line.find ('/'); slash != std::string::npos && line.compare (slash, std::string::npos, wanted.string()) == 0)
            return true;

    return false;
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "morvanta-unload.XXXXXX").string();

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a temporary folder");

    dir = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all (dir, ignored);
}

fs::path TempDir::copy (const fs::path& bundle) const
{
    const auto source = fs::canonical (bundle);
    const auto target = dir / source.filename();
    fs::copy (source, target, fs::copy_options::recursive);
    return target;
}

} // namespace morvanta::unload
