#include "fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "layer.h"
#include "log.h"

namespace {

// Folders are walked by their canonical path at most once, so that a symbolic
// link back up the tree (or a second link to the same folder) cannot make a
// walk endless or list the same files twice.
using Visited = QSet<QString>;

bool enterfolder(const QString& folder, Visited& visited)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return false; // missing
    if (visited.contains(canonical))
        return false;
    visited.insert(canonical);
    return true;
}

void listfilesin(const QString& folder, QStringList& list, Visited& visited)
{
    if (!enterfolder(folder, visited))
        return;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            listfilesin(entry.absoluteFilePath(), list, visited);
        else
            list << entry.absoluteFilePath();
    }
}

void listsubfolders(const QString& folder, QStringList& list, Visited& visited)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (!enterfolder(path, visited))
            continue;
        list << path;
        listsubfolders(path, list, visited);
    }
}

bool copyfolderin(const QString& from, const QString& to, Visited& visited)
{
    if (!QFileInfo(from).isDir())
        return false;
    if (!QFileInfo::exists(to) && !QDir().mkdir(to))
        return false;
    // The target counts as visited too: copying a folder into one of its own
    // sub-folders must not copy the copy again.
    visited.insert(QFileInfo(from).canonicalFilePath());
    visited.insert(QFileInfo(to).canonicalFilePath());

    const QDir source(from);
    // Hidden files are files of the folder too; a copy must not drop them.
    const QStringList files = source.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& name : files) {
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    }
    // Real sub-folders first, so that a folder also reached through a link is
    // copied under its own name and the link is then passed over.
    const QStringList folders = source.entryList(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (bool links : {false, true}) {
        for (const QString& name : folders) {
            const QString sub = from + "/" + name;
            const QFileInfo info(sub);
            if (info.isSymLink() != links || visited.contains(info.canonicalFilePath()))
                continue;
            if (!copyfolderin(sub, to + "/" + name, visited))
                return false;
        }
    }
    return true;
}

// A sentence for a file that is no plain file, naming what it is.
QString notplain(mode_t mode)
{
    const char* what = S_ISDIR(mode)                     ? "a folder"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISFIFO(mode)                  ? "a named pipe"
                       : S_ISSOCK(mode)                  ? "a socket"
                                                         : nullptr;
    return what ? QStringLiteral("It is %1, not a file.").arg(QLatin1String(what))
                : QStringLiteral("It is not a plain file.");
}

// `file` takes over the open descriptor `fd` (closed on a failure).
QString takefd(QFile& file, int fd, const QString& path, QIODevice::OpenMode mode)
{
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    return QString();
}

const QImage& transparencymask()
{
    static const QImage mask(QStringLiteral(":/icons/Transparency.png"));
    return mask;
}

} // namespace

void listfiles(const QString& folder, QStringList& list)
{
    Visited visited;
    listfilesin(folder, list, visited);
}

void listfolders(const QString& folder, QStringList& list)
{
    list << folder;
    Visited visited;
    if (enterfolder(folder, visited))
        listsubfolders(folder, list, visited);
}

bool copyfolder(const QString& from, const QString& to)
{
    Visited visited;
    return copyfolderin(from, to, visited);
}

bool replacefile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QString openplain(QFile& file, const QString& path, int flags, QIODevice::OpenMode mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        const QString why = error == ELOOP ? QStringLiteral("%1 is a link").arg(path)
                                           : QStringLiteral("%1: %2").arg(path, qt_error_string(error));
        errno = error;
        return why;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QStringLiteral("%1 is not a plain file").arg(path);
    }
    return takefd(file, fd, path, mode);
}

QString openusersfile(QFile& file, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a device may already act on it.
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(st.st_mode))
        return notplain(st.st_mode);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    // What was opened, should the name have been given to another file since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? qt_error_string(error) : notplain(st.st_mode);
    }
    return takefd(file, fd, path, QIODevice::ReadOnly);
}

bool readupto(QIODevice& file, qint64 limit, QByteArray* bytes)
{
    bytes->clear();
    char block[65536];
    for (;;) {
        const qint64 got = file.read(block, std::min<qint64>(sizeof block, limit + 1 - bytes->size()));
        if (got <= 0)
            return true;
        bytes->append(block, got);
        if (bytes->size() > limit) {
            bytes->clear();
            return false;
        }
    }
}

QString replaceplainfile(const QString& path, const QByteArray& bytes, QFile* keep)
{
    const QString temp = path + QStringLiteral(".new");
    const QByteArray tempname = QFile::encodeName(temp);
    const QString folder = QFileInfo(path).absolutePath();
    // Whatever is there, a link or what a killed run left, goes (not its target).
    ::unlink(tempname.constData());
    QFile own;
    QFile& out = keep ? *keep : own;
    QString why = openplain(out, temp, O_RDWR | O_CREAT | O_EXCL, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!why.isEmpty())
        return errno == ENOSPC || errno == EDQUOT ? writefailure(folder, &out, errno) : why;
    if (out.write(bytes) != bytes.size() || ::fdatasync(out.handle()) != 0
        || std::rename(tempname.constData(), QFile::encodeName(path).constData()) != 0) {
        why = writefailure(folder, &out, errno);
        out.close();
        ::unlink(tempname.constData());
        return why;
    }
    if (!keep)
        out.close();
    // The new name itself on the disk.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

// Icons are drawn without alpha; each pixel's alpha becomes the intensity of the
// mask pixel at the same place.
QPixmap transparencyicon(QPixmap& pixmap)
{
    if (pixmap.isNull())
        return pixmap;
    const QImage& mask = transparencymask();
    if (mask.isNull()) {
        logerror(QStringLiteral("Transparency mask :/icons/Transparency.png is missing"));
        return pixmap;
    }
    if (pixmap.size() != mask.size()) {
        logerror(QStringLiteral("Icon of %1x%2 pixels left opaque: the transparency mask is %3x%4")
                     .arg(pixmap.width())
                     .arg(pixmap.height())
                     .arg(mask.width())
                     .arg(mask.height()));
        return pixmap;
    }
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), qGray(mask.pixel(x, y)));
        }
    }
    pixmap = QPixmap::fromImage(image);
    return pixmap;
}

QPixmap transparencyicon(const QString& path)
{
    QPixmap pixmap(path);
    return transparencyicon(pixmap);
}
