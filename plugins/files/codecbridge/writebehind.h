#pragma once
// Writes the file that the converter is filling out to the disk as it
// grows. Left to the kernel, gigabytes of a long import wait in memory
// until its flusher takes them on, and the first edit after the import,
// which puts its own few megabytes on the disk before it ends, then queues
// behind all of them. So every tick what was handed to the disk the tick
// before is waited for and what has been written since is handed on: at the
// end only about a tick's worth is left, and that is waited for too.
//
// Threads: made and destroyed on the plugin's thread; its own thread only
// touches the file through its descriptor.
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class WriteBehind
{
public:
    explicit WriteBehind(const QString& path); // does nothing for a file it cannot open
    ~WriteBehind();                            // waits until all written so far is on the disk
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

private:
    void follow();
    int fd = -1;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
