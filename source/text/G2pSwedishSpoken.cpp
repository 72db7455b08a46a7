#include "text/G2pSwedishSpoken.h"

namespace morvanta::g2p
{

// The word list and the reduction arrive separately; until then this is the rules.
Out swedishSpoken (text::U32View word)
{
    return swedish (word);
}

} // namespace morvanta::g2p
