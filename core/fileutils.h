#pragma once
// Folder listings, recursive copy, whole-file writes and the icons' shared
// transparency mask.
#include <QByteArray>
#include <QIODevice>
#include <QPixmap>
#include <QString>
#include <QStringList>

void listfiles(const QString& folder, QStringList& list);
void listfolders(const QString& folder, QStringList& list);
bool copyfolder(const QString& from, const QString& to);
// Replaces the file's content with `bytes` in one step: on any failure the
// file keeps what it held before.
bool replacefile(const QString& path, const QByteArray& bytes);

class QFile;
// Files of the session folder, which others may plant links or pipes in:
// opens `path` into `file` through open(2) with `flags` and O_NOFOLLOW,
// O_NONBLOCK and O_CLOEXEC, so never through a link nor waiting on a pipe,
// and a file it creates gets mode 0600. Only a plain file is taken. Gives
// why not (empty: open). `file` has no name then: messages name `path`.
QString openplain(QFile& file, const QString& path, int flags, QIODevice::OpenMode mode);
// A file that the user or a project file names, for reading: links are
// followed, but only a plain file is opened, and without waiting on a pipe
// (a device, a pipe, a socket or a folder is refused before it is opened).
// Gives why not as a sentence that names what it is (empty: open).
QString openusersfile(QFile& file, const QString& path);
// Reads `file` from its position to its end into `bytes`, counting what
// arrives rather than trusting a size: false, having read no further, when
// it holds more than `limit` bytes.
bool readupto(QIODevice& file, qint64 limit, QByteArray* bytes);
// Puts `bytes` whole on the disk under `path` + ".new" (made anew by
// openplain), which then takes the place of `path` (of a link there, never
// of its target) and has its new name on the disk too. With `keep` the new
// file stays open in it. Gives why not (empty: done); `path` is then as it was.
QString replaceplainfile(const QString& path, const QByteArray& bytes, QFile* keep = nullptr);
QPixmap transparencyicon(QPixmap& pixmap);
QPixmap transparencyicon(const QString& path);
