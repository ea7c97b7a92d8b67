// The three steps of an edit as the window drives them, on a 10-minute and a
// 60-minute stereo 48 kHz layer: making the layer current, a Delete over 2 s
// of its audio (a full-band selection in the middle of the 10 minutes) with
// its history entry, and the Undo of that entry. Each reports, besides its
// time, the bytes the process wrote per step (/proc/self/io "wchar") as MB and
// as a multiple of the 2 s it edits, and the session folder's size over the
// layer files plus the history chunks. The anchor is the transform work of the
// edit alone: 2 s of stereo through bare forward and inverse Kiss FFTs.
// "History/first and second edit" makes the project anew per iteration, at
// 10, 60 and 180 minutes, its long layer imported as the window imports it
// (the file plugin from the build's root, KV_BENCH_ROOT, on a WAV file made
// by sox), and times the first Delete once the views have computed what
// they show (as the user sees the file before editing it; the import's
// writing may still be under way) and the next one: the medians of both,
// their ratio and the import's median time.
//
// It needs a display (xvfb-run) or runs on Qt's offscreen platform. The
// layers live in a folder under TMPDIR that goes when the run ends.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <chrono>
#include <kissfft/kiss_fftr.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "app/mainwindow.h"
#include "benchwindow.h"
#include "controller/spectrumgui.h"
#include "core/globals.h"
#include "core/layer.h"
#include "core/log.h"
#include "panels/historygui.h"
#include "panels/layersgui.h"
#include "panels/qtreewidgetext.h"
#include "sdk/interfaces.h"

namespace {

constexpr int rate = 48000;
constexpr int channelcount = 2;
constexpr double editstart = 300;   // the middle of the 10-minute layer
constexpr double editlength = 2;
constexpr double editbytes = editlength * rate * channelcount * 4;

qint64 writtenbytes()
{
    return qint64(benchwindow::procfield("io", "wchar:"));
}

qint64 foldersize(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Stereo 48 kHz WAV files of noise, one per length, on the disk before any
// is imported, and the file plugin that imports them.
struct Sources
{
    QTemporaryDir folder{QDir::tempPath() + "/kvbench-sources-XXXXXX"};
    QString plugin = benchwindow::benchroot() + "/Plugins/Files/codecbridge.so";
    FileInterface* importer = nullptr;
    std::map<int, QString> made;

    Sources()
    {
        QPluginLoader loader(plugin);
        importer = qobject_cast<FileInterface*>(loader.instance());
        if (!importer || !importer->initialize(plugin, nullptr))
            qFatal("no file plugin at %s", qPrintable(plugin));
    }

    QString wav(int minutes)
    {
        QString& path = made[minutes];
        if (path.isEmpty()) {
            path = folder.filePath(QStringLiteral("noise%1.wav").arg(minutes));
            QProcess sox;
            sox.start(benchwindow::benchroot() + "/Resources/Util/sox/sox",
                      {"-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", QString::number(minutes * 60),
                       "whitenoise", "vol", "0.5"});
            QFile file(path);
            if (!sox.waitForFinished(-1) || sox.exitCode() != 0 || !file.open(QIODevice::ReadOnly)
                || ::fdatasync(file.handle()) != 0)
                qFatal("sox made no file");
        }
        return path;
    }
};

std::unique_ptr<Sources> sources;

// The wired controllers with a short layer and the long one of the given
// length, imported, in the mix, the long one current.
struct Project
{
    int minutes = 0;
    double importms = 0;
    std::unique_ptr<layer> shortone;
    std::unique_ptr<layer> longone;
    benchwindow::Controllers c{QStringLiteral("history")};
    SpectrumGui* gui = c.gui;
    HistoryGui* history = c.history;

    explicit Project(int length) : minutes(length)
    {
        shortone.reset(benchwindow::noiselayer(10, QStringLiteral("short")));
        longone = std::make_unique<layer>();
        int samplerate = 0, channels = 0, speakermask = 0;
        double start = 0, seconds = 0;
        QElapsedTimer clock;
        clock.start();
        if (!sources->importer->importFile(QString(), sources->wav(minutes), longone->file->fileName(), &samplerate,
                                           &channels, &speakermask, &start, &seconds))
            qFatal("the import failed");
        importms = double(clock.nsecsElapsed()) / 1e6;
        longone->resample(samplerate, channels, speakermask);
        longone->updatelength();
        longone->name = QStringLiteral("long");
        for (layer* l : {shortone.get(), longone.get()}) {
            c.panel->alllayers->addchild(l);
            c.panel->mixlayer->addchild(l);
        }
        gui->bindlayer(0, c.panel->mixlayer);
        gui->bindlayer(1, longone.get());
    }

    // The session folder over the layers' own files and the history's chunks.
    double folderratio() const
    {
        qint64 kept = shortone->file->size() + longone->file->size();
        if (slottable.bound[2])
            kept += slottable.bound[2]->file->size();
        for (int i = 0; i < history->tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = history->tree->topLevelItem(i);
            for (int role : {HistoryGui::beforerole, HistoryGui::afterrole})
                if (auto* chunk = row->data(1, role).value<layer*>())
                    kept += chunk->file->size();
        }
        return kept > 0 ? double(foldersize(sessionpath)) / double(kept) : 0.0;
    }

    void deleteedit(double at = editstart)
    {
        selection = QRectF(at, rate / 2.0, editlength, -rate / 2.0 + 20);
        emit gui->outselection(selection);
        gui->indel();
    }
};

std::unique_ptr<Project> project;

Project& projectof(int minutes)
{
    if (!project || project->minutes != minutes) {
        project.reset(); // the former layers leave the disk first
        project = std::make_unique<Project>(minutes);
    }
    return *project;
}

// Runs `untimed`, then times `step`, per iteration; reports the bytes
// written by the timed steps and the folder ratio after the last one.
template <typename Untimed, typename Step>
void measure(benchmark::State& state, Project& p, Untimed untimed, Step step)
{
    qint64 written = 0;
    double ratio = 0;
    for (auto _ : state) {
        untimed();
        const qint64 before = writtenbytes();
        const auto t0 = std::chrono::steady_clock::now();
        step();
        const auto t1 = std::chrono::steady_clock::now();
        written += writtenbytes() - before;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ratio = p.folderratio();
    }
    const double perstep = double(written) / double(state.iterations());
    state.counters["written_MB"] = perstep / 1e6;
    state.counters["x_edit"] = perstep / editbytes;
    state.counters["folder_x"] = ratio;
}

void BM_MakeCurrent(benchmark::State& state)
{
    Project& p = projectof(int(state.range(0)));
    measure(state, p, [&] { p.gui->bindlayer(1, p.shortone.get()); },
            [&] { p.gui->bindlayer(1, p.longone.get()); });
}

void BM_Delete(benchmark::State& state)
{
    Project& p = projectof(int(state.range(0)));
    p.gui->bindlayer(1, p.longone.get());
    // Each Delete is undone untimed, so that every one edits the same audio.
    bool first = true;
    measure(state, p, [&] {
        if (!first)
            p.history->Undo();
        first = false;
    }, [&] { p.deleteedit(); });
    p.history->Undo();
}

void BM_Undo(benchmark::State& state)
{
    Project& p = projectof(int(state.range(0)));
    p.gui->bindlayer(1, p.longone.get());
    measure(state, p, [&] { p.deleteedit(); }, [&] { p.history->Undo(); });
}

void BM_FirstEdit(benchmark::State& state)
{
    std::vector<double> first, second, imports;
    sources->wav(int(state.range(0))); // made outside the timed imports
    for (auto _ : state) {
        project.reset();
        Project& p = projectof(int(state.range(0)));
        imports.push_back(p.importms);
        QElapsedTimer limit;
        limit.start();
        QTimer tick; // wakes the wait to look again
        tick.start(10);
        while (!benchwindow::drawn(p.gui, false) && limit.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tick.stop();
        const auto timed = [&](double at) {
            const auto t0 = std::chrono::steady_clock::now();
            p.deleteedit(at);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        };
        first.push_back(timed(editstart));
        second.push_back(timed(editstart + 10));
        state.SetIterationTime(first.back() / 1e3);
    }
    project.reset();
    state.counters["first_ms"] = benchwindow::median(first);
    state.counters["second_ms"] = benchwindow::median(second);
    state.counters["first_x_second"] = benchwindow::median(first) / benchwindow::median(second);
    state.counters["import_ms"] = benchwindow::median(imports);
}

// The anchor: the frames of 2 s of stereo at N = 4096, overlap 4, through a
// bare forward and inverse transform on one thread.
void BM_BareTransforms(benchmark::State& state)
{
    constexpr int size = 4096;
    constexpr int hop = size / 4;
    benchwindow::BareTransforms bare(size);
    for (auto _ : state)
        bare.run(int(editlength * rate / hop) * channelcount);
}

} // namespace

int main(int argc, char** argv)
{
    benchwindow::App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sources = std::make_unique<Sources>();
    benchmark::RegisterBenchmark("Bare/kissfft 2 s stereo", BM_BareTransforms)->Unit(benchmark::kMillisecond);
    for (int minutes : {10, 60}) {
        benchmark::RegisterBenchmark("History/make current", BM_MakeCurrent)
            ->Arg(minutes)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("History/delete 2 s", BM_Delete)
            ->Arg(minutes)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("History/undo", BM_Undo)
            ->Arg(minutes)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (int minutes : {10, 60, 180})
        benchmark::RegisterBenchmark("History/first and second edit", BM_FirstEdit)
            ->Arg(minutes)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    project.reset();
    sources.reset();
    return 0;
}
