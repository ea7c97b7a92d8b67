/*
 * Installs, checks and removes a plug-in link in the plug-in folder under each common files
 * folder. A link is made of the plug-in file, its .rsr file, and two files holding the
 * executable's path and the path of a temporary WAV file. linkfiles lists them in that order, and
 * install and pointsto pick the path files by position.
 */
#include "protoolslink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "commonfiles.h"
#include "core/fileutils.h"

namespace protoolslink {

namespace {
const QString plugin = QString::fromLatin1(pluginname);

bool writepath(const QString& file, const QString& path)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The plug-in reads the path in the file system's own encoding, without a line end.
    const QByteArray bytes = QFile::encodeName(path);
    // A short write or a failed flush gives false.
    return out.write(bytes) == bytes.size() && out.flush();
}
} // namespace

QStringList pluginfolders()
{
    QStringList folders;
    for (const QString& common : commonfilesfolders())
        folders << common + QStringLiteral("/Digidesign/DAE/Plug-Ins");
    return folders;
}

QString installedfolder()
{
    // The first folder in the order of commonfilesfolders that holds the plug-in is chosen; empty
    // when none does.
    for (const QString& folder : pluginfolders())
        if (QFileInfo::exists(folder + QLatin1Char('/') + plugin))
            return folder;
    return QString();
}

QStringList linkfiles(const QString& folder)
{
    const QString base = folder + QLatin1Char('/') + plugin;
    return {base, base + QStringLiteral(".rsr"), base + QStringLiteral(".apppath"), base + QStringLiteral(".wavpath")};
}

bool remove(const QString& folder)
{
    for (const QString& file : linkfiles(folder)) {
        // A link left half-copied lacks some files: they are gone already.
        if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
            continue;
        // Stops at the first file that cannot be removed, so the files after it stay.
        if (!QFile::remove(file))
            return false;
    }
    return true;
}

bool install(const QString& source, const QString& folder, const QString& executable)
{
    if (!copyfolder(source, folder))
        return false;
    const QStringList files = linkfiles(folder);
    return writepath(files.at(2), executable) && writepath(files.at(3), wavfile());
}

bool pointsto(const QString& folder, const QString& executable)
{
    QFile in;
    QByteArray stored;
    // Matches only when the bytes equal the encoded executable path exactly, as writepath leaves
    // them with no line end.
    return openusersfile(in, linkfiles(folder).at(2)).isEmpty() && readupto(in, 65536, &stored)
           && stored == QFile::encodeName(executable);
}

QString wavfile()
{
    return QDir::tempPath() + QStringLiteral("/protools.wav");
}

} // namespace protoolslink
