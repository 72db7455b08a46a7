#pragma once

#include "text/G2p.h"

namespace morvanta::g2p
{

// Swedish the way it is sung and spoken, for the dictionary pronunciation: the common words whose
// spelling misleads the rules, and everything else from the rules with its unstressed syllables
// reduced. Same contract as swedish(): lower case, marks removed, code points.
Out swedishSpoken (text::U32View word);

} // namespace morvanta::g2p
