#pragma once
// Included by one file of a test program: the program runs under a memory
// limit (but for ThreadSanitizer's builds), so that a fault that made it
// allocate without bound ends it rather than the machine; peakkb() measures
// what a step took.
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves far more address space than any limit on it
// allows: it watches the memory in use instead, its own included.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=3000";
}
#elif !defined(__SANITIZE_THREAD__)
inline const bool memorylimited = [] {
    const rlimit limit{rlim_t(16) << 30, rlim_t(16) << 30}; // address space: the threads' arenas count too
    return setrlimit(RLIMIT_AS, &limit) == 0;
}();
#endif

// The most memory the process has held so far, in kB.
inline long peakkb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
