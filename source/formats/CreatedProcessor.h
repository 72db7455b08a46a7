#pragma once

class MorvantaProcessor;

namespace morvanta
{

// The processor the framework created last on this thread, handed out once (then null). Its LV2
// client builds the processor inside instantiate(), on the caller's thread, and gives the entry
// point that wraps it no other way to reach it.
MorvantaProcessor* takeCreatedProcessor() noexcept;

} // namespace morvanta
