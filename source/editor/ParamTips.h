#pragma once

namespace morvanta
{
// The Swedish tooltip of a parameter's control (UTF-8), by parameter index; "" for `oct`, `frys`
// and any index outside the table.
const char* tipFor (int index) noexcept;
} // namespace morvanta
