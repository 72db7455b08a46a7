// The bundle's Turtle checked against the LV2 vocabularies with lv2_validate (lv2-dev, which
// runs sord_validate over the LV2 bundles in /usr/lib/lv2). Its exit status says nothing about
// errors, so the "Found N errors" line and the error records themselves are read instead.

#include "BundleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <iostream>
#include <regex>
#include <sstream>

namespace morvanta::lv2test
{
namespace
{

// Errors we knowingly ship: each a pattern over the error record (message, subject, predicate,
// object joined by " | ") and why it stays.
struct Allowed
{
    const char* pattern;
    const char* why;
};

const std::vector<Allowed> allowlist {
    { "^Subject not in domain <http://lv2plug\\.in/ns/lv2core#Port> \\| https://trundelvik\\.audio/plugins/morvanta:[a-z]+ "
      "\\| http://lv2plug\\.in/ns/lv2core#portProperty \\| http://lv2plug\\.in/ns/lv2core#(enumeration|toggled)$",
      "the generator marks menu and on/off parameters with lv2:portProperty, a port property by its domain; "
      "hosts read it on parameters to show a menu or a switch instead of a slider, so it stays" },
};

std::string quoted (const std::string& s)
{
    std::string out = "'";

    for (const char c : s)
        out += c == '\'' ? std::string ("'\\''") : std::string (1, c);

    return out + "'";
}

std::vector<std::string> turtleFiles (const std::string& dir)
{
    std::vector<std::string> files;

    if (DIR* d = ::opendir (dir.c_str()))
    {
        while (const dirent* e = ::readdir (d))
        {
            const std::string name = e->d_name;

            if (name.size() > 4 && name.compare (name.size() - 4, 4, ".ttl") == 0)
                files.push_back ((dir.back() == '/' ? dir : dir + "/") + name);
        }

        ::closedir (d);
    }

    std::sort (files.begin(), files.end());
    return files;
}

std::string runCapturingOutput (const std::string& command, int& status)
{
    std::string output;

    if (FILE* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];

        while (const size_t n = std::fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, n);

        status = ::pclose (pipe);
    }
    else
    {
        status = -1;
    }

    return output;
}

struct Report
{
    std::vector<std::string> errors, warnings;
    int found = -1; // from "Found N errors", -1 if the line is missing
};

// An error is "error: <message>" followed by indented lines naming the offending statement.
Report parse (const std::string& output)
{
    Report report;
    std::istringstream in (output);
    std::vector<std::string>* current = nullptr;
    const std::regex found ("^Found ([0-9]+) errors? among");
    std::smatch m;

    for (std::string line; std::getline (in, line);)
    {
        if (std::regex_search (line, m, found))
        {
            report.found = std::stoi (m[1]);
            current = nullptr;
        }
        else if (line.rfind ("error: ", 0) == 0)
        {
            report.errors.push_back (line.substr (7));
            current = &report.errors;
        }
        else if (line.rfind ("warning: ", 0) == 0)
        {
            report.warnings.push_back (line.substr (9));
            current = &report.warnings;
        }
        else if (current != nullptr && ! line.empty() && (line[0] == ' ' || line[0] == '\t'))
        {
            current->back() += " | " + line.substr (line.find_first_not_of (" \t"));
        }
        else
        {
            current = nullptr;
        }
    }

    return report;
}

const Allowed* allowance (const std::string& error)
{
    for (const auto& a : allowlist)
        if (std::regex_search (error, std::regex (a.pattern)))
            return &a;

    return nullptr;
}

TEST (Validate, BundleTurtlePassesLv2Validate)
{
    int status = 0;
    runCapturingOutput ("command -v lv2_validate sord_validate >/dev/null 2>&1", status);
    ASSERT_EQ (status, 0) << "lv2_validate (lv2-dev) and sord_validate (sordi) are needed";

    const auto files = turtleFiles (bundleDir());
    ASSERT_FALSE (files.empty()) << "no Turtle in " << bundleDir();

    std::string command = "lv2_validate";

    for (const auto& f : files)
        command += " " + quoted (f);

    const auto output = runCapturingOutput (command + " 2>&1", status);
    const auto report = parse (output);

    ASSERT_GE (report.found, 0) << "no \"Found N errors\" line from:\n" << command << "\n" << output;
    ASSERT_EQ (static_cast<size_t> (report.found), report.errors.size()) << "unreadable output:\n" << output;

    for (const auto& w : report.warnings)
        std::cout << "[ warning  ] lv2_validate: " << w << "\n";

    for (const auto& e : report.errors)
    {
        if (const auto* a = allowance (e))
            std::cout << "[ allowed  ] " << e << "\n             (" << a->why << ")\n";
        else
            ADD_FAILURE() << "lv2_validate: " << e;
    }
}

} // namespace
} // namespace morvanta::lv2test
