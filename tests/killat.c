/* A preloaded library for the tests that kill the program in the middle of
 * writing files: it counts the calls that change a file whose path contains
 * KVKILL_MATCH (write, pwrite, ftruncate, rename, link, unlink, rmdir and
 * their *at forms; fdatasync, fsync, msync and a sync_file_range that waits
 * for the range to be written, noted as "sync": a kill there leaves what a
 * kill at the next call leaves), notes each in the file
 * KVKILL_LOG, and ends the process with SIGKILL just before the call numbered
 * KVKILL_AT (from 1; 0 or unset: never). The same program doing the same work
 * makes the same calls, so a kill lands on the same step every time. Locks
 * taken with flock count as well; with KVKILL_PAUSE set, the chosen call is
 * held instead of killed: the library notes "PAUSE" and lets the call go on
 * once the file KVKILL_PAUSE names exists (after a minute at most), so that a
 * test can act in between; with KVKILL_HOLD naming a kind of call ("sync"),
 * every such call is held so too, and "GO" noted once it goes on. With
 * KVKILL_ERRNO set (say 28, ENOSPC), from the
 * call numbered KVKILL_FULL on, every counted call that needs new room on the
 * disk fails with that error, as on a disk that filled up, until KVKILL_MATCH
 * is emptied: a write past the end of the file or into a hole, an ftruncate
 * that grows the file, a rename or a link; a sync fails at that call alone (a
 * write-back the disk had no room for). With KVKILL_SHORT set as well, the
 * write at which the disk fills writes what fits first, as a disk does: the
 * part that needs no new block and half of the rest, in whole pages, and
 * reports that count (all of it when it fits in the last block); the calls
 * after it fail. A kill at KVKILL_AT may follow. With KVCLOCK_AT set, the
 * wall clock (gettimeofday, which QDateTime reads) shows that second since
 * the epoch and stands still, as for programs started at the same moment.
 * With KVKILL_SPANS set, each write that went through and each sync that puts
 * data on the disk (an msync with MS_SYNC) is noted in that file with the
 * bytes it covers, as "write AT BYTES INODE PATH" or "sync AT BYTES INODE
 * PATH" (BYTES 0: to the end of the file; the inode tells a file made without
 * a name too), so that a test can tell which pages were left unwritten where
 * the page cache cannot. Built into a test program that exports its symbols,
 * it sees the program's own calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

static long counted;

static const char* match(void)
{
    const char* m = getenv("KVKILL_MATCH");
    return m && *m ? m : NULL;
}

static ssize_t (*realwrite)(int, const void*, size_t);

/* Adds the line `format` makes to the file named by the variable `log`. */
static void append(const char* log, const char* format, ...)
{
    const char* file = getenv(log);
    if (!file || !*file)
        return;
    if (!realwrite)
        realwrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const int saved = errno;
    int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char line[PATH_MAX + 96];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n > 0)
            realwrite(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
        close(fd);
    }
    errno = saved;
}

static void note(const char* what, const char* path)
{
    append("KVKILL_LOG", "%ld %s %s\n", counted, what, path);
}

enum { never, fromfull, atfull }; /* when a counted call can fail */

/* Counts one call on `path` when it matches; kills before the chosen one.
 * Returns the error the call is to fail with (0: none). A write that would
 * fail where the disk fills gets the `*part` bytes that fit through instead
 * when KVKILL_SHORT asks for it; otherwise *part becomes SIZE_MAX (part is
 * NULL for calls other than writes). */
static int step(const char* what, const char* path, int canfail, size_t* part)
{
    size_t fit = part ? *part : 0;
    if (part)
        *part = SIZE_MAX; /* all of it, unless cut short below */
    const char* m = match();
    if (!m || !path || !strstr(path, m))
        return 0;
    ++counted;
    const char* at = getenv("KVKILL_AT");
    const char* hold = getenv("KVKILL_HOLD");
    if ((at && atol(at) == counted) || (hold && strcmp(hold, what) == 0)) {
        const char* pause = getenv("KVKILL_PAUSE");
        if (!pause || !*pause) {
            note("KILL", path);
            raise(SIGKILL);
        }
        note("PAUSE", path);
        for (int wait = 0; wait < 6000 && access(pause, F_OK) != 0; ++wait)
            usleep(10000);
        if (hold)
            note("GO", path);
    }
    const char* full = getenv("KVKILL_FULL");
    const char* error = getenv("KVKILL_ERRNO");
    const long from = full ? atol(full) : 0;
    if (canfail != never && from > 0 && (counted == from || (canfail == fromfull && counted > from)) && error
        && *error) {
        const char* cut = getenv("KVKILL_SHORT");
        if (part && fit > 0 && counted == from && cut && *cut) {
            *part = fit;
            note("SHORT", path);
            return 0;
        }
        note("FAIL", path);
        return atoi(error);
    }
    note(what, path);
    return 0;
}

/* The path of the open file `fd` ("" when unknown). */
static void fdpath(int fd, char* path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, size - 1);
    path[n > 0 ? n : 0] = 0;
}

static int stepfd(const char* what, int fd, int canfail, size_t* part)
{
    if (!match())
        return 0;
    char path[PATH_MAX];
    fdpath(fd, path, sizeof path);
    return *path ? step(what, path, canfail, part) : 0;
}

/* Notes in KVKILL_SPANS the bytes [at, at + bytes) of the file `inode` at
 * `path` that a write put in the page cache or a sync is to put on the disk
 * (bytes 0: to the end). */
static void span(const char* what, const char* path, unsigned long inode, long long at, long long bytes)
{
    const char* m = match();
    if (m && *path && strstr(path, m))
        append("KVKILL_SPANS", "%s %lld %lld %lu %s\n", what, at, bytes, inode, path);
}

static void spanfd(const char* what, int fd, long long at, long long bytes)
{
    if (!match())
        return;
    const int saved = errno;
    char path[PATH_MAX];
    fdpath(fd, path, sizeof path);
    struct stat file;
    if (fstat(fd, &file) == 0)
        span(what, path, (unsigned long)file.st_ino, at, bytes);
    errno = saved;
}

/* Ends the wrapper with the chosen error instead of the call. */
#define FAILWITH(error) do { int e = (error); if (e) { errno = e; return -1; } } while (0)

/* The next definition of `name` (the C library's, or the sanitizer's in front of it). */
#define NEXT(name, ...)                                                                                          \
    typedef __VA_ARGS__;                                                                                          \
    static fn real = NULL;                                                                                        \
    if (!real)                                                                                                    \
        real = (fn)dlsym(RTLD_NEXT, name)

/* Where the room that writing `count` bytes at `at` needs begins (the end of
 * the file is a hole), or -1 when it needs none. */
static off_t roomfrom(int fd, off_t at, size_t count)
{
    const int saved = errno;
    const off_t here = lseek(fd, 0, SEEK_CUR);
    const off_t hole = at < 0 ? -1 : lseek(fd, at, SEEK_HOLE);
    if (here >= 0)
        lseek(fd, here, SEEK_SET); /* a write goes on where it was */
    errno = saved;
    if (hole < 0)
        return at < 0 ? 0 : at;
    return hole < at + (off_t)count ? hole : -1;
}

/* What a disk that fills during this write takes of it: what needs no new
 * block (the rest of the file's last one too) and half of the rest, up to a
 * page boundary of the file. */
static size_t fits(off_t at, size_t count, off_t room)
{
    if (at < 0 || room < at)
        return 0;
    const off_t page = 4096, free = (room + page - 1) / page * page, end = at + (off_t)count;
    off_t last = end <= free ? end : free + (end - free) / 2 / page * page;
    return last > at ? (size_t)(last - at) : 0;
}

/* Counts a write of `*count` bytes at `at`; on return *count is what may be written. */
static int stepwrite(const char* what, int fd, off_t at, size_t* count)
{
    const off_t room = roomfrom(fd, at, *count);
    size_t part = room < 0 ? *count : fits(at, *count, room);
    const int e = stepfd(what, fd, room < 0 ? never : fromfull, &part);
    if (!e)
        *count = part < *count ? part : *count;
    return e;
}

static int grows(int fd, off_t length)
{
    const int saved = errno;
    struct stat file;
    const int unknown = fstat(fd, &file) != 0;
    errno = saved;
    return unknown || length > file.st_size;
}

/* The bytes a write gave, noted once it gave them. */
static ssize_t written(int fd, off_t at, ssize_t count)
{
    if (count > 0 && at >= 0)
        spanfd("write", fd, at, count);
    return count;
}

ssize_t write(int fd, const void* data, size_t count)
{
    NEXT("write", ssize_t (*fn)(int, const void*, size_t));
    off_t at = -1;
    if (match()) {
        const int saved = errno;
        at = lseek(fd, 0, SEEK_CUR);
        errno = saved;
        FAILWITH(stepwrite("write", fd, at, &count));
    }
    return written(fd, at, real(fd, data, count));
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t at)
{
    NEXT("pwrite", ssize_t (*fn)(int, const void*, size_t, off_t));
    if (match())
        FAILWITH(stepwrite("write", fd, at, &count));
    return written(fd, at, real(fd, data, count, at));
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t at)
{
    NEXT("pwrite64", ssize_t (*fn)(int, const void*, size_t, off_t));
    if (match())
        FAILWITH(stepwrite("write", fd, at, &count));
    return written(fd, at, real(fd, data, count, at));
}

/* A sync covers what was written before it began: noted before the call. */
int fdatasync(int fd)
{
    NEXT("fdatasync", int (*fn)(int));
    if (match()) {
        FAILWITH(stepfd("sync", fd, atfull, NULL));
        spanfd("sync", fd, 0, 0);
    }
    return real(fd);
}

int fsync(int fd)
{
    NEXT("fsync", int (*fn)(int));
    if (match()) {
        FAILWITH(stepfd("sync", fd, atfull, NULL));
        spanfd("sync", fd, 0, 0);
    }
    return real(fd);
}

/* Only the form that writes the range and waits for it: the others leave
 * pages unwritten when they return. */
int sync_file_range(int fd, off64_t at, off64_t bytes, unsigned int flags)
{
    NEXT("sync_file_range", int (*fn)(int, off64_t, off64_t, unsigned int));
    const unsigned int whole = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (match() && (flags & whole) == whole) {
        FAILWITH(stepfd("sync", fd, atfull, NULL));
        spanfd("sync", fd, at, bytes);
    }
    return real(fd, at, bytes, flags);
}

/* The file mapped at `address`, from /proc/self/maps ("" for none), its
 * inode, and the place in it that `address` shows. */
static void mappedpath(const void* address, char* path, size_t size, unsigned long* inode, long long* at)
{
    path[0] = 0;
    const int saved = errno;
    FILE* maps = fopen("/proc/self/maps", "re");
    if (!maps) {
        errno = saved;
        return;
    }
    char line[PATH_MAX + 128];
    while (fgets(line, sizeof line, maps)) {
        unsigned long from = 0, to = 0;
        unsigned long long offset = 0;
        int name = 0;
        if (sscanf(line, "%lx-%lx %*s %llx %*s %lu %n", &from, &to, &offset, inode, &name) >= 4 && name > 0
            && (unsigned long)address >= from && (unsigned long)address < to) {
            snprintf(path, size, "%s", line + name);
            path[strcspn(path, "\n")] = 0;
            *at = (long long)(offset + ((unsigned long)address - from));
            break;
        }
    }
    fclose(maps);
    errno = saved;
}

int msync(void* address, size_t length, int flags)
{
    NEXT("msync", int (*fn)(void*, size_t, int));
    if (match()) {
        char path[PATH_MAX];
        unsigned long inode = 0;
        long long at = 0;
        mappedpath(address, path, sizeof path, &inode, &at);
        FAILWITH(step("sync", path, atfull, NULL));
        if ((flags & MS_SYNC) && length > 0) /* MS_ASYNC writes nothing */
            span("sync", path, inode, at, (long long)length);
    }
    return real(address, length, flags);
}

int ftruncate(int fd, off_t length)
{
    NEXT("ftruncate", int (*fn)(int, off_t));
    if (match())
        FAILWITH(stepfd("ftruncate", fd, grows(fd, length) ? fromfull : never, NULL));
    return real(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    NEXT("ftruncate64", int (*fn)(int, off_t));
    if (match())
        FAILWITH(stepfd("ftruncate", fd, grows(fd, length) ? fromfull : never, NULL));
    return real(fd, length);
}

int rename(const char* from, const char* to)
{
    NEXT("rename", int (*fn)(const char*, const char*));
    FAILWITH(step("rename", to, fromfull, NULL));
    return real(from, to);
}

int renameat(int fromdir, const char* from, int todir, const char* to)
{
    NEXT("renameat", int (*fn)(int, const char*, int, const char*));
    FAILWITH(step("rename", to, fromfull, NULL));
    return real(fromdir, from, todir, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned int flags)
{
    NEXT("renameat2", int (*fn)(int, const char*, int, const char*, unsigned int));
    FAILWITH(step("rename", to, fromfull, NULL));
    return real(fromdir, from, todir, to, flags);
}

int link(const char* from, const char* to)
{
    NEXT("link", int (*fn)(const char*, const char*));
    FAILWITH(step("link", to, fromfull, NULL));
    return real(from, to);
}

int linkat(int fromdir, const char* from, int todir, const char* to, int flags)
{
    NEXT("linkat", int (*fn)(int, const char*, int, const char*, int));
    FAILWITH(step("link", to, fromfull, NULL));
    return real(fromdir, from, todir, to, flags);
}

int unlink(const char* path)
{
    NEXT("unlink", int (*fn)(const char*));
    step("unlink", path, never, NULL);
    return real(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    NEXT("unlinkat", int (*fn)(int, const char*, int));
    step("unlink", path, never, NULL);
    return real(dir, path, flags);
}

int rmdir(const char* path)
{
    NEXT("rmdir", int (*fn)(const char*));
    step("rmdir", path, never, NULL);
    return real(path);
}

int flock(int fd, int operation)
{
    NEXT("flock", int (*fn)(int, int));
    stepfd("lock", fd, never, NULL);
    return real(fd, operation);
}

int gettimeofday(struct timeval* now, void* zone)
{
    NEXT("gettimeofday", int (*fn)(struct timeval*, void*));
    const char* at = getenv("KVCLOCK_AT");
    if (!at || !*at)
        return real(now, zone);
    now->tv_sec = (time_t)atoll(at);
    now->tv_usec = 0;
    return 0;
}
