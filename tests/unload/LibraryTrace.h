#pragma once

// What a host process can see of a plugin library from outside: the threads the process has and
// whether a file is still mapped into it. Read from /proc, so it knows nothing of JUCE or of the
// plugin, and judges the library only by what it leaves behind.

#include <filesystem>
#include <set>
#include <string>

namespace morvanta::unload
{

// The kernel ids of the process's threads right now.
std::set<int> threadIds();

// Threads in `now` that are not in `before`, each as "<id> <name>", joined for a failure message;
// empty when none.
std::string newThreads (const std::set<int>& before, const std::set<int>& now);

// newThreads (before, now) once the threads that ended are gone from the kernel's list too: a
// thread joined a moment ago may linger there briefly after its last instruction. Waits up to
// 200 ms for that, then reports what is still there.
std::string threadsLeft (const std::set<int>& before);

// True while any part of `file` is mapped into the process.
bool isMapped (const std::filesystem::path& file);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir; }

    // Copies the folder `bundle` (recursively) into this folder; returns the copy's path.
    std::filesystem::path copy (const std::filesystem::path& bundle) const;

private:
    std::filesystem::path dir;
};

} // namespace morvanta::unload
