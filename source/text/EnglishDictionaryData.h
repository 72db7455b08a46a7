#pragma once

// The pronouncing dictionary's table, generated at build time by morvanta-dictgen (tools/dictgen)
// into the build tree. Its layout is described there; EnglishDictionary.cpp is its only reader.
namespace morvanta::g2p::cmu
{

extern const int kNumWords;
extern const int kBucketSize;
extern const int kNumBuckets;
extern const int kDataSize;
extern const unsigned int kBuckets[];
extern const char kData[];

} // namespace morvanta::g2p::cmu
