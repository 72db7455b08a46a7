#pragma once

// Owning handles for the lilv objects the host gets back as new allocations.

#include <lilv/lilv.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvanta::lv2host::detail
{

struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};

struct NodesDeleter
{
    void operator() (LilvNodes* n) const { lilv_nodes_free (n); }
};

using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

inline Node uri (LilvWorld* world, const char* text) { return Node (lilv_new_uri (world, text)); }

inline std::string text (const LilvNode* n)
{
    if (n == nullptr)
        return {};

    const char* s = lilv_node_as_string (n);
    return s != nullptr ? s : std::string();
}

inline std::optional<float> number (const LilvNode* n)
{
    if (n == nullptr || ! (lilv_node_is_float (n) || lilv_node_is_int (n)))
        return std::nullopt;

    return lilv_node_as_float (n);
}

template <typename Fn>
void forEach (const LilvNodes* nodes, Fn&& fn)
{
    if (nodes == nullptr)
        return;

    LILV_FOREACH (nodes, i, nodes)
        fn (lilv_nodes_get (nodes, i));
}

inline std::vector<std::string> texts (const LilvNodes* nodes)
{
    std::vector<std::string> out;
    forEach (nodes, [&] (const LilvNode* n) { out.push_back (text (n)); });
    return out;
}

// A string lilv allocated.
inline std::string takeString (char* s)
{
    std::string out = s != nullptr ? s : "";
    lilv_free (s);
    return out;
}

} // namespace morvanta::lv2host::detail
