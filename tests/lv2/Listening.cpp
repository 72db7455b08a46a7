#include "Listening.h"

#include <State.h>

#include <gtest/gtest.h>

#include <regex>

namespace morvanta::lv2test
{

void setText (Instance& instance, const std::string& text)
{
    const auto saved = instance.saveState().property (stateStringKey);
    ASSERT_TRUE (saved.has_value());
    const auto block = decodeBlockText (saved->asString());
    ASSERT_TRUE (block.has_value());
    auto xml = xmlFromBlock (*block);
    ASSERT_TRUE (xml.has_value());

    *xml = std::regex_replace (*xml, std::regex (" text=\"[^\"]*\""), " text=\"" + text + "\"");
    const auto state = State::fromLiterals (world(), pluginUri,
                                            { { stateStringKey, encodeBlockText (makeXmlBlock (*xml)), "" } });
    instance.restoreState (state);
}

double estimateHz (const std::vector<float>& x, size_t from, size_t length, double rate)
{
    const auto maxLag = (size_t) (rate / 50.0);
    std::vector<double> d (maxLag + 2, 0.0), norm (maxLag + 2, 1.0);
    double running = 0.0;

    for (size_t lag = 1; lag <= maxLag + 1; ++lag)
    {
        for (size_t i = from; i < from + length; ++i)
        {
            const double diff = (double) x[i] - x[i + lag];
            d[lag] += diff * diff;
        }

        running += d[lag];
        norm[lag] = running > 0.0 ? d[lag] * (double) lag / running : 1.0;
    }

    size_t best = 2;

    while (best < maxLag && norm[best] >= 0.1)
        ++best;

    while (best < maxLag && norm[best + 1] < norm[best])
        ++best;

    const double a = d[best - 1], b = d[best], c = d[best + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return rate / ((double) best + shift);
}

} // namespace morvanta::lv2test
