/*
 * Runs a filter's modal dialog and then applies the filter over an area, under the host's wait. A
 * PreviewCycle sets that area's source, whether to split it into runs, the commit mode, the
 * channel limit and whether a selection is needed. runcycle checks readiness, shows the dialog
 * and, once it is accepted, applies each part and commits it to the chosen channels when mode is 0
 * or more. runpreview applies over the whole area without committing and keeps the scratch for the
 * preview hook.
 */
#include "previewcycle.h"

#include "dialogseam.h"
#include "framereach.h"
#include "hostlink.h"

namespace filterframe {

QDialog* OwnedDialog::make(QWidget* parent, const QString& title)
{
    // The dialog is made only once; later calls return it and ignore parent and title.
    if (!dialog) {
        dialog = new QDialog(parent);
        dialog->setModal(true);
        dialog->setWindowTitle(title);
    }
    return dialog;
}

QPushButton* newapplybutton(QDialog* dialog)
{
    auto* button = new QPushButton(QCoreApplication::translate("FilterPlugin", "Apply"));
    // Accepting is the only result that lets runcycle go on to apply the filter.
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
    return button;
}

bool readyfor(const DataInterface& data, QWidget* parent, int channellimit)
{
    if (!blockready(data))
        return false;
    if (channelsof(data, channellimit).empty()) {
        // A commit with no channel would reach every channel.
        warn(parent, QCoreApplication::translate("FilterPlugin", "No channel selected"),
             QCoreApplication::translate("FilterPlugin", "Please switch on a channel first."));
        return false;
    }
    return true;
}

PreviewCycle mixcycle(int channellimit)
{
    PreviewCycle cycle;
    cycle.area = &DataInterface::layerarea;
    cycle.mode = copymode;
    cycle.channellimit = channellimit;
    cycle.inruns = true;
    return cycle;
}

PreviewCycle inplacecycle(int channellimit)
{
    PreviewCycle cycle = mixcycle(channellimit);
    // With mode -1, applyparts leaves each part in the scratch and commits none of it.
    cycle.mode = -1;
    return cycle;
}

PreviewCycle generatorcycle()
{
    PreviewCycle cycle;
    cycle.area = &DataInterface::clipboardarea;
    cycle.mode = loudermode;
    cycle.needsselection = true;
    return cycle;
}

namespace {

// `parts` through `apply`, each committed when `mode` is set, under the
// host's wait; true when all of them were.
bool applyparts(const FilterInterface& filter, const std::vector<QRectF>& parts, const ApplyArea& apply, int mask,
                int mode)
{
    const double count = double(parts.size());
    const auto work = [&](const std::function<bool(int)>& going) {
        for (size_t i = 0; i < parts.size(); ++i) {
            // Maps a part's own progress onto the whole job: with 4 parts, part 1 halfway gives (1
            // + 0.5) / 4 × 100 = 37 percent.
            const Going share = [&](double s) { return going(int((double(i) + s) / count * 100)); };
            // Checked before each part, so a Cancel between parts stops before the next one is
            // computed.
            if (!share(0))
                return false;
            apply(parts[i], share);
            // Nothing of a cancelled computation is committed.
            if (!share(1))
                return false;
            if (mode >= 0)
                commitscratch(filter, parts[i], mask, mode);
        }
        return true;
    };
    const QString text = QCoreApplication::translate("FilterPlugin", "Applying %1...").arg(filter.label);
    return hostrunwork(host(), filter.label, text, work) == WorkEnd::Done;
}

// The cycle's area; with nothing selected, every frame that reaches the
// layer, so that a filter over the whole layer reaches its first and last samples.
QRectF wholearea(const FilterInterface& filter, const PreviewCycle& cycle)
{
    const QRectF area = filter.*cycle.area;
    return filter.areaselected ? area : framesreaching(area, filter.samplerate, hop(filter));
}

} // namespace

bool runcycle(FilterInterface& filter, QWidget* parent, QDialog* dialog, const PreviewCycle& cycle,
              const std::function<void()>& before, const PrepareApply& prepare)
{
    if (!dialog || !blockready(filter))
        return false;
    if (cycle.needsselection && !filter.areaselected) {
        warn(parent, QCoreApplication::translate("FilterPlugin", "No area selected"),
             QCoreApplication::translate("FilterPlugin", "Please select an area first."));
        return false;
    }
    if (!readyfor(filter, parent, cycle.channellimit))
        return false;
    if (before)
        before();
    if (runmodal(dialog) != QDialog::Accepted)
        return false;
    const QRectF area = wholearea(filter, cycle);
    const int mask = maskof(channelsof(filter, cycle.channellimit));
    // Without inruns, the whole area is one part.
    const std::vector<QRectF> parts = cycle.inruns ? cachedruns(filter, area) : std::vector<QRectF>{area};
    const bool done = applyparts(filter, parts, prepare(), mask, cycle.mode);
    // The scratch is emptied whether the job completed, failed or was cancelled.
    emptyscratch(filter);
    return done;
}

void runpreview(const FilterInterface& filter, const PreviewCycle& cycle, const PrepareApply& prepare)
{
    // Mask 0 and mode -1 commit nothing; only a failed or cancelled preview empties the scratch.
    if (!applyparts(filter, {wholearea(filter, cycle)}, prepare(), 0, -1)) {
        emptyscratch(filter);
        return;
    }
    if (filter.previewhook)
        filter.previewhook();
}

} // namespace filterframe
