#pragma once

// Shows the wait cursor for the lifetime of the guard, restored however the scope ends.
class HourGlass
{
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;
};
