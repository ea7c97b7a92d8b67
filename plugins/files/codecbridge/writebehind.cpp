#include "writebehind.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Short enough that what is left at the end is waited for unnoticed, long
// enough that each tick hands the disk megabytes at once.
constexpr std::chrono::milliseconds tick(50);

} // namespace

struct WriteBehind::Follower
{
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> done{true};

    ~Follower()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void follow()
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
};

WriteBehind::WriteBehind(const QString& path) : follower(std::make_shared<Follower>())
{
#ifdef Q_OS_LINUX
    follower->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (follower->fd >= 0) {
        follower->done = false;
        std::thread([follower = follower] { follower->follow(); }).detach();
    }
#else
    Q_UNUSED(path);
#endif
}

WriteBehind::~WriteBehind()
{
    finish();
}

void WriteBehind::finish()
{
    {
        const std::lock_guard lock(follower->mutex);
        follower->stopping = true;
    }
    follower->wake.notify_one();
}

bool WriteBehind::finished() const
{
    return follower->done;
}
