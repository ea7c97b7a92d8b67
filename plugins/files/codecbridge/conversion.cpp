// One run of the converter under the host's wait, shared by import and export.
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>

#include "fileplugin.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

void endswithprogram(QProcess* process, std::function<void()> more)
{
#ifdef Q_OS_LINUX
    // Taken in the parent before the fork, so that the child can compare it with its own parent's
    // id once it has asked for SIGKILL when that parent dies.
    const pid_t program = ::getpid();
    process->setChildProcessModifier([program, more = std::move(more)] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program) // it ended before the line above
            ::_exit(127);
        if (more)
            more();
    });
#else
    // Elsewhere no death signal is requested, and a modifier is installed only when there is
    // `more` to run in the child.
    if (more)
        process->setChildProcessModifier(std::move(more));
#endif
}

void FilePlugin::sethost(HostServices* services)
{
    host = services;
}

bool FilePlugin::inbackground(const QString& title, const QString& label, const Work& work, bool* cancelled)
{
    // Scales the work's reports to the host's percent: part 30 of whole 120 gives 25, and an
    // unknown whole of 0 gives 0. The answer of `going` goes back to the work, so that a Cancel
    // reaches it.
    const WorkEnd end = hostrunwork(host, title, label, [&](const std::function<bool(int)>& going) {
        return work([&](qint64 part, qint64 whole) { return going(whole > 0 ? int(part * 100 / whole) : 0); });
    });
    *cancelled = end == WorkEnd::Cancelled;
    // A cancel gives false with *cancelled set; any other end that is not Done gives false with it
    // cleared.
    return end == WorkEnd::Done;
}

FilePlugin::Run FilePlugin::convert(const QStringList& arguments, const QString& title, const QString& watched)
{
    Run run;
    // Cleared so that a previous run's duration and stream cannot drive this run's progress
    // percent or the wait's text before the console names them again.
    console.reset();
    duration = 0;
    samplerate = 0;
    channels = 0;

    const QString program = converterpath();
    if (program.isEmpty()) {
        run.error = tr("the plugin was not initialised");
        return run;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With merged channels, the diagnostics reach this slot as well and are parsed in order with
    // the progress.
    connect(&process, &QProcess::readyReadStandardOutput, this, &FilePlugin::output);

    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(converteridletime);
    bool stalled = false;
    qint64 watchedsize = QFileInfo(watched).size();
    // Each read of console output restarts the idle timer. On a timeout, the process is killed
    // only if the watched file has not grown either.
    connect(&process, &QProcess::readyReadStandardOutput, &watchdog, qOverload<>(&QTimer::start));
    connect(&watchdog, &QTimer::timeout, &process, [&] {
        const qint64 size = QFileInfo(watched).size();
        if (size != watchedsize) { // silent, but still writing
            watchedsize = size;
            watchdog.start();
            return;
        }
        stalled = true;
        process.kill();
    });

    // Must be set before start, because the modifier runs in the child between fork and exec.
    endswithprogram(&process);
    process.start(program, arguments);
    if (!process.waitForStarted(converteridletime)) {
        run.error = process.errorString();
        if (process.state() != QProcess::NotRunning)
            process.kill();
    } else {
        // Gives the converter an end of input at once, so that it never waits on a pipe nobody
        // writes.
        process.closeWriteChannel();
        watchdog.start();
        // A converter that hangs before it prints anything can be cancelled too.
        bool cancelled = hostwaitwhile(host, title, tr("Converting..."),
                                       [&] { return process.state() != QProcess::NotRunning; });
        watchdog.stop();
        // A converter that ended by itself before the Cancel was seen (the
        // wait may have been held up meanwhile) did all of its work.
        if (process.state() == QProcess::NotRunning || process.waitForFinished(0))
            cancelled = false;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            // Waits up to five seconds after the kill, so that the exit status and the last output
            // are there to read.
            process.waitForFinished(5000);
        }
        // Parses what arrived after the last ready signal, and then the unended tail, before the
        // ending is chosen.
        absorb(&process, console.feed(process.readAllStandardOutput()) | console.finish());

        // Checked first because absorb kills the converter itself for this, which would otherwise
        // read as a crash. Stalled also comes before Crashed, since the watchdog's kill ends the
        // process the same way.
        if (toomanychannels())
            run.ending = Ending::TooManyChannels;
        else if (cancelled)
            run.ending = Ending::Cancelled;
        else if (stalled)
            run.ending = Ending::Stalled;
        else if (process.exitStatus() == QProcess::CrashExit)
            run.ending = Ending::Crashed;
        else
            run.ending = Ending::Finished;
        run.exitcode = process.exitCode();
    }

    disconnect(&process, nullptr, this, nullptr);
    return run;
}

void FilePlugin::output()
{
    // The sender is a process only when this runs from its signal; a direct call finds none and
    // reads nothing.
    if (auto* process = qobject_cast<QProcess*>(sender()))
        absorb(process, console.feed(process->readAllStandardOutput()));
}

bool FilePlugin::toomanychannels() const
{
    // Only the output's stream line counts; an input line alone never stops the run.
    return console.outputstream && console.channels > maxchannels;
}

void FilePlugin::absorb(QProcess* process, int changes)
{
    if (changes & ConsoleParser::Duration)
        duration = console.duration;
    if (changes & ConsoleParser::Stream) {
        samplerate = console.samplerate;
        channels = console.channels;
        hosttext(host, convertingtext());
        // Decoding a file the system cannot hold would only waste the user's time.
        if (toomanychannels())
            process->kill();
    }
    // Clamped to the duration: time 75 of 60 s reports 100, and 30 of 60 reports 50.
    if ((changes & ConsoleParser::Time) && duration > 0)
        hostprogress(host, int(std::min(console.time, duration) * 100 / duration));
}

QString FilePlugin::convertingtext() const
{
    return tr("Converting to Float32... (%1 channels/%2 Hz)").arg(channels).arg(samplerate);
}
