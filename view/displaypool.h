#pragma once
// The rule by which the display work, which runs on workers of its own
// (core/transformthreads.h), gives way to the window's repaints.
#include <functional>

namespace displaypool {

// While one lives, the window's thread is painting: where the views are drawn
// by a software renderer, its threads need the cores the display work takes,
// and each frame's wait for them is time the window does not answer. Made on
// the window's thread around a repaint of the window.
class Foreground
{
public:
    Foreground();
    ~Foreground();
    Foreground(const Foreground&) = delete;
    Foreground& operator=(const Foreground&) = delete;
};

// Display work calls this between small steps: it returns at once unless a
// Foreground lives on another thread, and otherwise when that ends or `stop`
// holds; a thread gives way to each repaint once and for at most a fifth of
// a second, so the work always goes on.
void yieldtoforeground(const std::function<bool()>& stop);

} // namespace displaypool
