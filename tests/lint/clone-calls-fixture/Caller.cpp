#include "Kernel.h"

#include <vector>

// Mentions that call nothing: Kernel::run (in, out, n) in a comment,
/* sumBlock (x, n) in a block comment, run (in, out, n)
   over lines, */
static const char* text = "Kernel::run (in, out, n)";
static const char quote = '"';
static const int big = 1'000'000;
#define RUN_TWICE(k) run (k)

float sumBlock (const float* x, int n) noexcept;
std::vector<float> run (int n);
int* run (float* x);
float Other::run (const float* x) { return *x; }

void caller (Kernel& k, Kernel* p, const float* in, float* out, int n)
{
    k.process (in, out, n);
    Kernel::run (in, out, n);   // expect-violation
    k.run (in, out, n);   // expect-violation
    p->run (in, out, n);   // expect-violation
    out[0] = 2.0f * sumBlock (in, n);   // expect-violation
    if (n > 0)
        return (void) run   // expect-violation
            (in, out, n);
    out[1] = out[0] * sumBlock (in, n);   // expect-violation
    if (n > sumBlock (in, n))   // expect-violation
        return;
    static_cast<Kernel*> (p)->run (in, out, n);   // expect-violation
}

float viaReturn (const float* in, int n)
{
    return sumBlock (in, n);   // expect-violation
}
