#pragma once

namespace gorlan
{
// Modulation-wheel values shared by every voice of one instance. Each instance keeps its own,
// so a wheel on one track leaves the others alone; its voices write and read them on its audio thread.
struct ModwheelValues
{
    double ModwheelFactor = 0;
    double ModwheelSpeedAdd = 0;
};
} // namespace gorlan
