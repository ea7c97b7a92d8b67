#pragma once
// The transforms of a Buffer pass, and the pool of threads that runs them and
// the display's work. A job takes an inclusive range of frames of one
// channel (frame indices relative to the cache window), eight frames per
// batch, one per lane of the lane transform (lanefft.h). Every thread that
// runs jobs keeps its own scratch and plans.
//
// Threads: the pool's workers are started once for the process. A pass may be
// run from any thread (the window's, a device run's, a tool step's, a view's
// worker); it returns when its jobs are done, and the jobs' arrays stay the
// caller's.
#include <functional>
#include <vector>

// One run of frames through a transform; `window` is the analysis window for
// the forward direction and the synthesis window for the inverse one.
struct TransformJob
{
    bool inverse = false;
    float* timedata = nullptr;
    float* spectrumdata = nullptr;
    const float* window = nullptr;
    int fftsize = 0;
    int overlap = 0;
    int firstframe = 0;
    int lastframe = -1;
    int lowbin = 0;
    int highbin = 0;
    // Forward only: add the band's bins to the frames instead of storing them
    // (the analysis of a change of the signal, added to frames that hold more
    // than the analysis of the signal).
    bool accumulate = false;
    // Frame f of the run is frame f - spectrumoffset of `spectrumdata`, so that
    // a pass can take its frames from (or put them into) a block of its own.
    int spectrumoffset = 0;
    // Inverse only: the left halves of the frames go here instead (indexed
    // as `timedata`), so that the two halves that meet on a sample can be
    // added to it one at a time.
    float* lefthalves = nullptr;
};

TransformJob transformjob(bool inverse, float* timedata, float* spectrumdata, const float* window, int fftsize,
                          int overlap, int firstframe, int lastframe, int lowbin, int highbin);

// Forward: windowed samples of `timedata` into the frames of `spectrumdata`.
// Only the floats of bins lowbin..highbin are stored; the rest of a frame keeps
// its previous contents, the DC and Nyquist slots included.
// Inverse with overlap-add: the central 2 x hop samples of every frame, weighted
// by the synthesis window, are added into `timedata`. The first frame adds only
// its right half and the last only its left half, so two jobs that share their
// boundary frame write disjoint sample spans. Bins outside lowbin..highbin are
// silenced.
// A frame gives the same bits whatever frames share its batch, so jobs may
// be cut anywhere: an analysis kept and one made again agree.
// Runs the jobs on the pool (runtasks) and returns when every one has ended;
// none is left out: a caller whose stack is not aligned leaves its jobs to the
// workers, and without memory for a thread's scratch the call throws
// std::bad_alloc. Jobs must not write the same floats.
void runtransformjobs(const std::vector<TransformJob>& jobs);

// The engine's passes and the views' display work run on workers of their
// own: display work gives way to the window's repaints, and an edit must not
// wait for workers that do.
enum class Workers { engine, display };

// Runs task(i) for every i in [0, count) on the set's workers and the calling
// thread at once, and returns when every one has ended; when a task throws,
// the call throws once all have ended. Calls from several threads share the
// workers first come, first served, and a task may call again.
void runtasks(int count, const std::function<void(int)>& task, Workers set = Workers::engine);

// Threads that run the tasks of one call when the set is idle, the caller's
// included.
int poolthreads(Workers set = Workers::engine);

// Calls task(begin, end) over parts of [0, count) of about `grain` or more
// indices, through runtasks: for the per-frame work around the transforms.
// The parts must not write the same memory.
void runparallel(int count, int grain, const std::function<void(int, int)>& task);

