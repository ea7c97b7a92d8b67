#include "writebehind.h"

#include <QFile>

#include <chrono>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Short enough that what is left at the end is waited for unnoticed, long
// enough that each tick hands the disk megabytes at once.
constexpr std::chrono::milliseconds tick(50);

} // namespace

WriteBehind::WriteBehind(const QString& path)
{
#ifdef Q_OS_LINUX
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        done = false;
        thread = std::thread([this] { follow(); });
    }
#else
    Q_UNUSED(path);
#endif
}

WriteBehind::~WriteBehind()
{
    finish();
    if (thread.joinable())
        thread.join();
#ifdef Q_OS_LINUX
    if (fd >= 0)
        ::close(fd);
#endif
}

void WriteBehind::finish()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
}

void WriteBehind::follow()
{
#ifdef Q_OS_LINUX
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, tick, [this] { return stopping; })) {
        lock.unlock();
        // The whole file: a FLAC file is decoded in parts that write at their own places.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE);
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        lock.lock();
    }
    lock.unlock();
    // Data only: no metadata and no cache flush, which the edits that need
    // them do for their own ranges.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#endif
    done = true;
}
