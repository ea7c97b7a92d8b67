#pragma once
// Writes the file that the converter is filling out to the disk as it
// grows. Left to the kernel, gigabytes of a long import wait in memory
// until its flusher takes them on, and the first edit after the import,
// which puts its own few megabytes on the disk before it ends, then queues
// behind all of them. So every tick what was handed to the disk the tick
// before is waited for and what has been written since is handed on; once
// asked to finish, it waits for the rest.
//
// Threads: made, asked and destroyed on the plugin's thread; its own thread
// only touches the file through its descriptor, and outlives the object
// when that goes before the disk has the rest, so that nobody waits for it.
#include <QString>

#include <memory>

class WriteBehind
{
public:
    explicit WriteBehind(const QString& path); // does nothing for a file it cannot open
    ~WriteBehind();                            // finishes, without waiting
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Nothing more will be written: the rest goes to the disk, and
    // finished() tells when it is there, so that the caller can keep its
    // window answering meanwhile (a slow disk may take long).
    void finish();
    bool finished() const;

private:
    struct Follower;
    std::shared_ptr<Follower> follower; // shared with the thread
};
