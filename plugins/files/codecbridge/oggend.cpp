#include "oggend.h"

#include <QFile>

bool oggunended(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != "OggS")
        return false;
    // A page is at most 27 + 255 + 255 * 255 bytes: the last one begins in
    // the file's last so many.
    constexpr qint64 longestpage = 27 + 255 + 255 * 255;
    const qint64 from = std::max<qint64>(0, file.size() - longestpage);
    if (!file.seek(from))
        return false;
    const QByteArray tail = file.readAll();
    for (qsizetype at = tail.lastIndexOf("OggS"); at >= 0; at = tail.lastIndexOf("OggS", at - 1)) {
        // Version 0, flags, granule (8), serial, sequence, checksum (4 each), segments.
        if (at + 27 > tail.size() || tail[at + 4] != 0)
            continue;
        const int segments = quint8(tail[at + 26]);
        qint64 end = at + 27 + segments;
        for (int i = 0; i < segments && at + 27 + i < tail.size(); ++i)
            end += quint8(tail[at + 27 + i]);
        return end > tail.size() || !(quint8(tail[at + 5]) & 0x04);
    }
    return false;
}
