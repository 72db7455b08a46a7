#pragma once

// A kernel whose hot loop is a set of clones (Kernel::run) behind a plain function (process).
struct Kernel
{
    void process (const float* in, float* out, int n) noexcept;
    static void run (const float* in, float* out, int n) noexcept;
    float* (*hook) (int) = nullptr;
};

// Every file including this would call the clones.
inline void processInline (const float* in, float* out, int n) noexcept
{
    Kernel::run (in, out, n);   // expect-violation
}
