#pragma once

#include <cstdint>

// A value that slews linearly towards its target; its running state is shared by whoever steps it.
struct SmoothedParameter
{
    int32_t Mode = 0;   // only the linear slew (0) is implemented; the coefficients below stay unused
    float Target = 0, Current = 0, Step = 0.00003f, Stiffness = 0, Damping = 0;

    float Advance() noexcept
    {
        if (Current < Target)
        {
            Current += Step;
            if (Current > Target)
                Current = Target;
        }
        else if (Current > Target)
        {
            Current -= Step;
            if (Current < Target)
                Current = Target;
        }
        return Current;
    }
};

static_assert (sizeof (SmoothedParameter) == 6 * 4, "SmoothedParameter is six 32-bit fields");
