// Handing work to tool and filter plugins: the data block snapshot before
// every call, choosing the tool, and a filter run with its write-back.
#include <QAction>
#include <QMessageBox>
#include <memory>
#include "core/buffer.h"
#include "core/callbacks.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/utility.h"
#include "sdk/interfaces.h"
#include "spectrumgui.h"

namespace {

// The layer's time span over frequencies from `half` down to 0: the top edge is y and the height
// is negative, as the selection keeps it. For example, half 22050 gives y 22050 and height -22050;
// no layer gives an all-zero rectangle.
QRectF spanarea(layer* l, int half)
{
    if (!l)
        return QRectF(0, 0, 0, 0);
    return QRectF(l->spanstart(), half, l->spanlength(), -half);
}

} // namespace

void SpectrumGui::refreshdatainterface(DataInterface* plugin)
{
    if (!plugin)
        return;
    plugin->samplerate = samplerate;
    plugin->channels = channels;
    plugin->speakermask = speakermask;
    plugin->channelmask = channelmask;
    plugin->fftsize = fftsize;
    plugin->overlap = fftoverlap;
    // Compared in float, so a selection whose width and height both round to 0 counts as none, and
    // the filter gets the whole mix, clipboard and layer spans instead.
    if (float(selection.width()) != 0 || float(selection.height()) != 0) {
        plugin->areaselected = true;
        plugin->mixarea = plugin->clipboardarea = plugin->layerarea = selection;
    } else {
        plugin->areaselected = false;
        // Integer half of the sample rate, e.g. 44100 gives 22050, used as the top of every span
        // area.
        const int half = samplerate / 2;
        plugin->mixarea = spanarea(alllayers(), half);
        plugin->clipboardarea = spanarea(slottable.bound[2], half);
        plugin->layerarea = spanarea(slottable.bound[1], half);
    }
    layer* current = slottable.bound[1];
    plugin->buffergain[0] = 1.0f;
    // Only the current-layer slot is scaled, by its volume signed by mixsign; with no layer bound
    // its gain is 0.
    plugin->buffergain[1] = current ? float(current->mixsign) * current->volume : 0.0f;
    plugin->buffergain[2] = 1.0f;
    plugin->unittime = unittime;
    plugin->unitfreq = unitfreq;
    plugin->unitpow = unitpow;
    plugin->unitphase = unitphase;
    plugin->colormix = colormix;
    plugin->colorselect = colorselect;
    plugin->colorclipboard = colorclipboard;
    // The callbacks are filled after every field above is set.
    fillcallbacks(plugin);
}

void SpectrumGui::intool(bool toggled)
{
    // The stroke of the tool being left ends with its own entry.
    finishstroke();
    toolstroke = false;
    cleanclipboard();
    if (!toggled) {
        toolaction = nullptr;
        tool = nullptr;
        return;
    }
    auto* action = qobject_cast<QAction*>(sender());
    toolaction = action;
    tool = nullptr;
    if (!action) {
        logerror(QStringLiteral("Tool chosen without its action"));
        return;
    }
    qRegisterMetaType<ToolInterface*>("ToolInterface*");
    const QVariant data = action->data();
    // The action's data must hold exactly a ToolInterface pointer; anything else is logged and
    // leaves no tool chosen.
    if (data.metaType() != QMetaType::fromType<ToolInterface*>()) {
        logerror(QStringLiteral("Tool action \"%1\" holds no tool").arg(action->text()));
        return;
    }
    tool = data.value<ToolInterface*>();
    // A null tool keeps the previous cursor and asks for no repaint.
    if (!tool)
        return;
    cursor = tool->cursor;
    emit outmousecursor(cursor);
    emit outupdategl();
}

bool SpectrumGui::flushedit(int slot, double start, double length)
{
    layer* l = slottable.bound[slot];
    if (!l)
        return false;
    slottable.buffer[slot]->flush();
    double s, e;
    // A layer with no span before the edit repaints just the frames the edit dirtied.
    if (length <= 0) {
        s = l->dirtymin;
        e = l->dirtymax;
    } else if (l->spanlength() > 0) {
        s = std::min(start, l->dirtymin);
        e = std::max(start, l->dirtymax);
    } else {
        s = start;
        e = start + length;
    }
    // An empty range, or a NaN bound, repaints nothing and reports false.
    if (!(e > s))
        return false;
    emit outdisplayarea(displayarea,
                        QRectF(s, displayarea.y(), e - s, displayarea.height()), slot);
    return true;
}

void SpectrumGui::infilter()
{
    if (transportmode >= 0)
        indevicepause();
    layer* current = slottable.bound[1];
    if (!current) {
        transportwarning(tr("No layer selected"), tr("Select a layer first."));
        return;
    }
    auto* action = qobject_cast<QAction*>(sender());
    qRegisterMetaType<FilterInterface*>("FilterInterface*");
    if (!action || action->data().metaType() != QMetaType::fromType<FilterInterface*>()) {
        logerror(QStringLiteral("Filter run without a filter action"));
        return;
    }
    auto* filter = action->data().value<FilterInterface*>();
    if (!filter) {
        logerror(QStringLiteral("Filter action \"%1\" holds no filter").arg(action->text()));
        return;
    }
    if (saidemptyselection(filter->label))
        return;
    // The span and the cancel count are read before the run: afterwards they tell what to repaint
    // and whether the user cancelled meanwhile.
    const double t0 = current->spanstart();
    const double d0 = current->spanlength();
    const int cancels = cancelledwaits();
    refreshdatainterface(filter);
    // With nothing selected the filter acts on the whole layer, and reaches
    // the frames over its ends: what their synthesis spreads beyond the
    // layer is not the layer's.
    Buffer* buffer = slottable.buffer[1];
    if (!filter->areaselected)
        buffer->boundgrowth(t0, t0 + d0);
    filter->process();
    buffer->flush();
    // The bound holds for this run only.
    buffer->boundgrowth(0, -1);
    const bool cancelled = cancelledwaits() != cancels;
    // An entry is pushed only when the current layer is still the one filtered, its edit was not
    // dropped after a cancel, and something was repainted.
    if (slottable.bound[1] == current && !(cancelled && dropcancellededit(t0, d0)) && flushedit(1, t0, d0))
        pushbackup(filter->label, QPixmap(QStringLiteral(":/icons/Menu.png")));
    // What the filter wrote into the clipboard is written back and repainted over the whole area,
    // without a history entry, and its dirty range is cleared.
    if (layer* clip = slottable.bound[2]) {
        slottable.buffer[2]->flush();
        emit outdisplayarea(displayarea, displayarea, 2);
        clip->resetdirty();
    }
    asknolayer();
}

bool SpectrumGui::dropcancellededit(double start, double length)
{
    layer* current = slottable.bound[1];
    slottable.buffer[1]->flush();
    // An edit that dirtied nothing counts as already dropped.
    if (!(current->dirtymax > current->dirtymin))
        return true;
    // The frames kept from before would take an earlier edit without an
    // entry with them.
    if (!current->keepsbefore() || current->beforelost() || pendingedit())
        return false;
    const double t = current->dirtymin;
    const double d = current->dirtymax - current->dirtymin;
    // As long as the run took, under the same wait; the chunk lives and goes
    // on the wait's own thread.
    bool restored = false;
    // The work ignores its progress callback and reports success through `restored`.
    runwatchedwork(tr("Giving the layer back what it held..."), [&](const std::function<bool(int)>&) {
        const std::unique_ptr<layer> before(current->beforechunk(t, d));
        if (!before || before->failed())
            return false;
        current->restorerange(before.get());
        restored = !current->failed();
        // After a good restore, the layer is asked to keep its frames from before again.
        if (restored)
            current->keepbefore();
        return restored;
    });
    if (!restored)
        return false;
    // The Buffer is reset after the layer's frames changed beneath it.
    slottable.buffer[1]->indatareset();
    const double s = length > 0 ? std::min(start, t) : t;
    // The repaint covers the span before the run and the restored range together, e.g. start 1,
    // length 2 and dirty 2.5 to 4 give 1 to 4 s.
    const double e = std::max(length > 0 ? start + length : t + d, t + d);
    emit outdisplayarea(displayarea, QRectF(s, displayarea.y(), e - s, displayarea.height()), 1);
    current->resetdirty();
    return true;
}

void SpectrumGui::asknolayer()
{
    Buffer* buffer = slottable.buffer[1];
    if (!buffer || !buffer->writewithoutlayer)
        return;
    // Cleared before the box shows, so each such write asks once.
    buffer->writewithoutlayer = false;
    if (nolayerbox) {
        // Shown and raised rather than executed, so the caller does not block on it.
        nolayerbox->show();
        nolayerbox->raise();
    }
}
