#pragma once

class MorvantaProcessor;

namespace morvanta
{

// The processor the framework created last on this thread, handed out once (then null). Its LV2
// client builds the processor inside instantiate(), its VST3 client inside the factory's
// createInstance(), both on the caller's thread, and give the entry points that wrap them no other
// way to reach it.
MorvantaProcessor* takeCreatedProcessor() noexcept;

} // namespace morvanta
