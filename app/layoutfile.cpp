/*
 * Saves and loads the main window's layout as a file: encodelayout packs the window geometry and
 * the dock and tool bar state into one byte array, and decodelayout splits it again. The first
 * byte holds the geometry's length, so the geometry may be at most 255 bytes, and the state fills
 * the rest. Loading restores the geometry first and the state only if that succeeded.
 */
#include "layoutfile.h"

#include <QFile>

#include "core/fileutils.h"
#include "core/log.h"
#include "filechooser.h"
#include "mainwindow.h"
#include "prompt.h"

namespace {
const char* const layoutfilter = "Korvane Layout (*.kvl)";
}

QByteArray encodelayout(const QByteArray& geometry, const QByteArray& state)
{
    // A longer geometry cannot be told by one byte; the empty result makes on_savelayout refuse to
    // save.
    if (geometry.size() > 255)
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(1 + geometry.size() + state.size());
    bytes.append(char(quint8(geometry.size())));
    bytes.append(geometry);
    bytes.append(state);
    return bytes;
}

bool decodelayout(const QByteArray& bytes, QByteArray* geometry, QByteArray* state)
{
    if (bytes.isEmpty())
        return false;
    // Example: a first byte of 66 in a 267-byte file gives 66 bytes of geometry and 200 bytes of
    // state.
    const int length = quint8(bytes.at(0));
    if (bytes.size() < 1 + length)
        return false;
    *geometry = bytes.mid(1, length);
    *state = bytes.mid(1 + length);
    // A file with a geometry but no state is refused.
    return !state->isEmpty();
}

void MainWindow::on_savelayout()
{
    FileRequest request;
    request.kind = FileRequest::Save;
    request.parent = this;
    request.caption = tr("Save Layout");
    request.path = QStringLiteral("default.kvl");
    request.filter = QLatin1String(layoutfilter);
    const QString path = choosefile(request);
    if (path.isEmpty())
        return;
    // State version 0 here must match the 0 passed to restoreState on load.
    const QByteArray bytes = encodelayout(saveGeometry(), saveState(0));
    if (bytes.isEmpty()) {
        logerror(QStringLiteral("layout not saved: the window geometry does not fit the layout file"));
        return;
    }
    // Written whole or not at all: a failed save leaves an earlier layout intact.
    if (!replacefile(path, bytes))
        logerror(QStringLiteral("layout not saved: cannot write %1").arg(path));
}

void MainWindow::on_loadlayout()
{
    FileRequest request;
    request.kind = FileRequest::Open;
    request.parent = this;
    request.caption = tr("Load Layout");
    request.filter = QLatin1String(layoutfilter);
    const QString path = choosefile(request);
    if (path.isEmpty())
        return;
    QFile file;
    QByteArray bytes;
    QString why = openusersfile(file, path);
    if (why.isEmpty() && !readupto(file, layoutfilelimit, &bytes))
        why = tr("It is too large to be one.");
    if (!why.isEmpty()) {
        logerror(QStringLiteral("layout not loaded: %1 is not a readable layout file").arg(path));
        tell(this, QMessageBox::Warning, tr("Load Layout"),
             tr("%1 could not be read as a window layout.<br/>%2").arg(path.toHtmlEscaped(), why.toHtmlEscaped()));
        return;
    }
    QByteArray geometry, state;
    // If restoreGeometry rejects the bytes, restoreState is never reached, so a bad file leaves
    // the window as it was.
    if (!decodelayout(bytes, &geometry, &state) || !restoreGeometry(geometry)) {
        logerror(QStringLiteral("layout not loaded: %1 is not a layout file").arg(path));
        tell(this, QMessageBox::Warning, tr("Load Layout"),
             tr("%1 is not a window layout of this program; the window is unchanged.").arg(path.toHtmlEscaped()));
        return;
    }
    restoreState(state, 0);
}
