/* Preloaded into the test programs of a ThreadSanitizer build. QProcess
 * starts a child with clone(CLONE_VM | CLONE_VFORK) on a stack of its own, in
 * the parent's memory. GCC 12's ThreadSanitizer takes every clone for a fork:
 * in the child it runs its after-fork code, which in a process with threads
 * turns off the checks of the calling thread until an exec. That code
 * changes the state of the parent's thread, which the child shares: once a
 * process has started, the starting thread's reads, writes and locks are no
 * longer seen. Real races of that thread go unreported, and every other
 * thread's use of what it handed over reads as a race. A clone that shares
 * memory goes straight to the C library here, as glibc's posix_spawn does;
 * others still go through ThreadSanitizer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>

typedef int (*clonefunction)(int (*)(void*), void*, int, void*, ...);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    static clonefunction libc, next;
    va_list more;
    va_start(more, arg);
    void* parenttid = va_arg(more, void*);
    void* tls = va_arg(more, void*);
    void* childtid = va_arg(more, void*);
    va_end(more);
    if (!__atomic_load_n(&next, __ATOMIC_ACQUIRE)) {
        __atomic_store_n(&libc, (clonefunction)dlsym(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "clone"),
                         __ATOMIC_RELAXED);
        __atomic_store_n(&next, (clonefunction)dlsym(RTLD_NEXT, "clone"), __ATOMIC_RELEASE);
    }
    const clonefunction to = (flags & CLONE_VM) ? __atomic_load_n(&libc, __ATOMIC_RELAXED) : next;
    return to(fn, stack, flags, arg, parenttid, tls, childtid);
}
