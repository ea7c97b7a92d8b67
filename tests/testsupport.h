#pragma once
// Common set-up for tests: the process-wide folders point into the test's own
// private home (see runtest.sh), and the installation root is the build's.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "core/globals.h"

inline void kvtestfolders()
{
    rootpath = QStringLiteral(KV_TEST_ROOT);
    utilpath = rootpath + "/Resources/Util";
    sessionpath = QDir::tempPath() + "/kvtmp";
    logspath = QDir::tempPath() + "/logs";
    QDir().mkpath(sessionpath);
    QDir().mkpath(logspath);
}

// Names of the files in the session folder, for tests that check nothing is left behind.
inline QStringList kvsessionfiles()
{
    return QDir(sessionpath).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Their bytes together, for tests of what a step costs on disk.
inline qint64 kvsessionbytes()
{
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(sessionpath).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        bytes += info.size();
    return bytes;
}

// Raw 32-bit float samples as numbers.
inline std::vector<float> kvfloats(const QByteArray& raw)
{
    std::vector<float> v(size_t(raw.size()) / 4);
    if (!v.empty())
        std::memcpy(v.data(), raw.constData(), v.size() * 4);
    return v;
}

// Writes an executable shell script of the given body to `path`: the
// stand-ins for external utilities that fail in chosen ways.
inline bool kvscript(const QString& path, const QString& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A folder of utilities whose sox is a script of the given body.
inline QString kvfakesox(const QTemporaryDir& dir, const QString& body)
{
    QDir().mkpath(dir.path() + "/sox");
    kvscript(dir.path() + "/sox/sox", body);
    return dir.path();
}

// The text of the session log of this run, with the empty slot space removed.
inline QString kvlogtext()
{
    QFile file(logspath + "/" + sessionid + ".htm");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    bytes.replace('\0', QByteArray());
    return QString::fromUtf8(bytes);
}

// Runs the event loop until a timer of `ms` started now has fired. Timers fire
// in the order they fall due, however late the loop runs: every timer due
// sooner (a delayed warning or question) has had its turn by then, so that a
// check that it did nothing checks something.
inline bool kvtimerspassed(int ms)
{
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(ms);
    return fired.wait(ms + 60000);
}

#ifdef KV_KILLAT
// Watches, from now until it ends, the writes into the file at `path` and
// its syncs, as tests/killat.c notes them: built into the test program (see
// kv_watch_writes) and preloaded into the programs it starts meanwhile. All
// in the file's folder are noted, and the file is told by its inode: the
// descriptor of a file made without a name shows no name.
class WriteWatch
{
public:
    explicit WriteWatch(const QString& file) : path(QFileInfo(file).canonicalFilePath())
    {
        struct stat info{};
        inode = ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qulonglong(info.st_ino) : 0;
        spans.open();
        const QString preload = QStringLiteral(KV_KILLAT), folder = QFileInfo(path).path() + "/";
        for (const auto& [name, value] : {std::pair{"KVKILL_MATCH", folder}, std::pair{"KVKILL_SPANS", spans.fileName()},
                                          std::pair{"LD_PRELOAD", preload}}) {
            before.emplace_back(name, qgetenv(name));
            qputenv(name, QFile::encodeName(value));
        }
    }
    ~WriteWatch()
    {
        for (const auto& [name, value] : before)
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
    }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Pages over bytes [offset, offset + bytes) that a write changed and no
    // sync put on the disk since; where the page cache can tell (cachestat,
    // Linux 6.5, and a disk behind the file: no tmpfs), the pages it holds
    // dirty or under writeback, if more. -1 when no write into them was seen:
    // then nothing was checked.
    qint64 unwrittenpages(qint64 offset, qint64 bytes) const
    {
        const qint64 page = ::sysconf(_SC_PAGESIZE), first = offset / page, last = (offset + bytes - 1) / page;
        std::set<qint64> dirty;
        bool seen = false;
        QFile log(spans.fileName());
        if (bytes <= 0 || !log.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> word = line.split(' ');
            if (word.size() < 5 || word[3].toULongLong() != inode)
                continue;
            const qint64 from = word[1].toLongLong() / page, length = word[2].toLongLong();
            const qint64 to = length > 0 ? (word[1].toLongLong() + length - 1) / page : LLONG_MAX;
            if (word[0] == "write") {
                for (qint64 p = from; p <= to; ++p)
                    dirty.insert(p);
                seen = seen || (from <= last && to >= first);
            } else {
                dirty.erase(dirty.lower_bound(from), dirty.upper_bound(to));
            }
        }
        if (!seen)
            return -1;
        qint64 unwritten = std::distance(dirty.lower_bound(first), dirty.upper_bound(last));
        QFile file(path);
        struct { quint64 off, len; } range{quint64(offset), quint64(bytes)};
        struct { quint64 cache, dirty, writeback, evicted, recentlyevicted; } pages{};
        struct statfs fs{};
        if (file.open(QIODevice::ReadOnly) && ::fstatfs(file.handle(), &fs) == 0 && fs.f_type != TMPFS_MAGIC
            && ::syscall(451, file.handle(), &range, &pages, 0) == 0)
            unwritten = std::max(unwritten, qint64(pages.dirty + pages.writeback));
        return unwritten;
    }

private:
    const QString path;
    qulonglong inode = 0;
    QTemporaryFile spans;
    std::vector<std::pair<const char*, QByteArray>> before;
};
#endif
