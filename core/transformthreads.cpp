#include "transformthreads.h"

#include <QString>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "alignedmemory.h"
#include "lanefft.h"
#include "log.h"

namespace {

// True when the calling thread's stack gives 16-byte alignment to an aligned
// local; otherwise logs `what` with the address and returns false.
bool workerstackaligned(const char* what)
{
    // The probe is declared aligned, so a misaligned address means the thread
    // entry broke the stack alignment that the vector code relies on.
    alignas(16) volatile char probe[16] = {};
    const auto address = reinterpret_cast<std::uintptr_t>(&probe[0]);
    if ((address & 15) == 0)
        return true;
    logerror(QStringLiteral("%1 not stack aligned: %2").arg(QLatin1String(what), QString::number(quint64(address), 16)));
    return false;
}

constexpr int lanes = lanefft::lanes;

// Scratch arrays and plans of one thread, kept for the size last used.
class TransformScratch
{
public:
    TransformScratch() = default;
    TransformScratch(const TransformScratch&) = delete;
    TransformScratch& operator=(const TransformScratch&) = delete;
    ~TransformScratch() { alignedfree(rows); }

    // Sizes everything for transforms of size n; throws when memory ran out,
    // so that the pass fails rather than leave its frames untransformed.
    void prepare(int n)
    {
        if (fft && fft->size() == n)
            return;
        fft.reset();
        alignedfree(rows);
        rows = alignedalloc(lanefft::lanes * n * int(sizeof(float)), 16);
        if (!rows)
            throw std::bad_alloc();
        fft = std::make_unique<lanefft>(n);
    }

    std::unique_ptr<lanefft> fft;
    float* rows = nullptr; // a frame of N floats per lane
};

void runforward(const TransformJob& job, TransformScratch& s)
{
    const int n = job.fftsize;
    const int half = n / 2;
    const int hop = n / job.overlap;
    lanefft& fft = *s.fft;
    // Floats of a frame that belong to the band; the Nyquist slot (float 1)
    // is its own bin and is stored only when the band reaches it.
    const int low = std::max(job.lowbin, 0);
    const int high = std::min(job.highbin, half - 1);
    const bool keepdc = job.lowbin <= 0 && job.highbin >= 0;
    const bool keepnyquist = job.highbin >= half && job.lowbin <= half;
    // The whole band goes straight into the frames.
    const bool whole = !job.accumulate && low == 0 && keepdc && keepnyquist && high == half - 1;

    auto store = [&](const float* bins, float* frame) {
        if (job.accumulate) {
            for (int k = 2 * std::max(low, 1); k <= 2 * high + 1; ++k)
                frame[k] += bins[k];
            if (keepdc)
                frame[0] += bins[0];
            if (keepnyquist)
                frame[1] += bins[1];
            return;
        }
        const float nyquist = frame[1];
        if (low <= high)
            std::memcpy(frame + 2 * low, bins + 2 * low, sizeof(float) * size_t(2 * (high - low + 1)));
        if (keepdc)
            frame[0] = bins[0];
        frame[1] = keepnyquist ? bins[1] : nyquist;
    };

    for (int f = job.firstframe; f <= job.lastframe; f += lanes) {
        const int count = std::min(lanes, job.lastframe - f + 1);
        fft.load(job.timedata + qint64(f) * hop - half, hop, count, job.window);
        fft.forward();
        float* first = job.spectrumdata + qint64(f - job.spectrumoffset) * n;
        if (whole) {
            fft.packed(first, size_t(n), count);
            continue;
        }
        fft.packed(s.rows, size_t(n), count);
        for (int i = 0; i < count; ++i)
            store(s.rows + qint64(i) * n, first + qint64(i) * n);
    }
}

void runinverse(const TransformJob& job, TransformScratch& s)
{
    const int n = job.fftsize;
    const int half = n / 2;
    const int hop = n / job.overlap;
    lanefft& fft = *s.fft;
    float* window = const_cast<float*>(job.window);
    // Bins 0..silencelow-1 and silencehigh..N/2 are outside the band.
    const int silencelow = std::clamp(job.lowbin, 0, half + 1);
    const int silencehigh = std::clamp(job.highbin + 1, silencelow, half + 1);
    const bool whole = silencelow == 0 && silencehigh == half + 1;

    // The band of a frame in the packed layout: bin 0 in float 0, bin N/2
    // in float 1, bin k in floats 2k and 2k + 1.
    auto silence = [&](float* frame) {
        if (silencelow > 0) {
            frame[0] = 0;
            std::fill(frame + 2, frame + 2 * std::min(silencelow, half), 0.0f);
            if (silencelow > half)
                frame[1] = 0;
        }
        if (silencehigh <= half) {
            frame[1] = 0;
            if (silencehigh == 0)
                frame[0] = 0;
            std::fill(frame + 2 * std::max(silencehigh, 1), frame + n, 0.0f);
        }
    };

    for (int f = job.firstframe; f <= job.lastframe; f += lanes) {
        const int count = std::min(lanes, job.lastframe - f + 1);
        const float* first = job.spectrumdata + qint64(f - job.spectrumoffset) * n;
        const float* bins = first;
        if (!whole) {
            std::memcpy(s.rows, first, sizeof(float) * size_t(count) * size_t(n));
            for (int i = 0; i < count; ++i)
                silence(s.rows + qint64(i) * n);
            bins = s.rows;
        }
        // Only the central 2 x hop samples of a frame are added.
        fft.inverse(bins, size_t(n), count, s.rows, size_t(n), half - hop, 2 * hop);
        for (int i = 0; i < count; ++i) {
            const int j = f + i;
            float* central = s.rows + qint64(i) * n;
            if (j != job.firstframe)
                vmuladd((job.lefthalves ? job.lefthalves : job.timedata) + qint64(j - 1) * hop, window, central,
                        unsigned(hop));
            if (j != job.lastframe)
                vmuladd(job.timedata + qint64(j) * hop, window + hop, central + hop, unsigned(hop));
        }
    }
}

void runtransform(const TransformJob& job, TransformScratch& scratch)
{
    if (job.firstframe > job.lastframe || job.fftsize <= 0 || job.overlap <= 0)
        return;
    scratch.prepare(job.fftsize);
    if (job.inverse)
        runinverse(job, scratch);
    else
        runforward(job, scratch);
}

// The vector code needs a 16-byte aligned stack; a worker's entry makes it
// so rather than trust the thread's start.
#if defined(__i386__) || defined(__x86_64__)
#define ALIGNEDENTRY __attribute__((force_align_arg_pointer))
#else
#define ALIGNEDENTRY
#endif

// Workers started with the pool's first use and kept for the life of the
// process. A batch belongs to the pool: its counts are touched under the
// pool's mutex only, and its caller takes it off the list once every task of
// it has ended, so no worker reaches into a caller's frame for them and no
// batch outlives the wait for it.
class Pool
{
public:
    static Pool& instance(Workers set)
    {
        // Two workers per channel of a stereo pass, more when the machine has
        // them, never more than a pass of eight channels could use.
        static Pool engine(std::clamp(std::thread::hardware_concurrency(), 4u, 16u));
        // The caller of each display request works too, so one core is left for it.
        static Pool display(std::max(std::thread::hardware_concurrency(), 2u) - 1);
        return set == Workers::engine ? engine : display;
    }

    int threads() const { return int(workers.size()) + 1; }

    // `checked`: the caller takes tasks only when its stack is aligned (else
    // it logs that name and leaves them to the workers).
    void run(int count, const std::function<void(int)>& task, const char* checked)
    {
        if (count <= 0)
            return;
        const bool helps = !checked || workerstackaligned(checked);
        std::unique_lock lock(mutex);
        const auto batch = batches.insert(batches.end(), Batch{&task, count, 0, 0, nullptr});
        // Only as many workers as there are tasks the caller leaves them:
        // waking them all costs more than a small task. Woken outside the
        // lock, they do not wait for it.
        lock.unlock();
        for (int k = helps ? 1 : 0; k < std::min(count, threads()); ++k)
            wake.notify_one();
        lock.lock();
        while (helps && batch->next < count)
            runnext(*batch, lock);
        ended.wait(lock, [&] { return batch->ended == count; });
        const std::exception_ptr failure = batch->failure;
        batches.erase(batch);
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
    }

    ~Pool()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
    }

private:
    struct Batch
    {
        const std::function<void(int)>* task;
        int count;
        int next = 0;  // the next task to hand out
        int ended = 0; // tasks run to their end
        std::exception_ptr failure;
    };

    explicit Pool(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            workers.emplace_back(entry, this);
    }

    ALIGNEDENTRY static void entry(Pool* pool) { pool->work(); }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            auto open = batches.end();
            wake.wait(lock, [&] {
                open = std::find_if(batches.begin(), batches.end(), [](const Batch& b) { return b.next < b.count; });
                return stopping || open != batches.end();
            });
            if (stopping)
                return;
            runnext(*open, lock);
        }
    }

    // Under the lock: hands out the batch's next task and runs it unlocked.
    // A task that throws ends like the others; its caller gets the exception.
    void runnext(Batch& batch, std::unique_lock<std::mutex>& lock)
    {
        const int i = batch.next++;
        const std::function<void(int)>& task = *batch.task;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task(i);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !batch.failure)
            batch.failure = failure;
        if (++batch.ended == batch.count)
            ended.notify_all();
    }

    std::mutex mutex;
    std::condition_variable wake, ended;
    std::list<Batch> batches; // oldest first
    std::vector<std::thread> workers;
    bool stopping = false;
};

} // namespace

void runtasks(int count, const std::function<void(int)>& task, Workers set)
{
    Pool::instance(set).run(count, task, nullptr);
}

int poolthreads(Workers set)
{
    return Pool::instance(set).threads();
}

void runtransformjobs(const std::vector<TransformJob>& jobs)
{
    if (jobs.empty())
        return;
    Pool::instance(Workers::engine).run(
        int(jobs.size()),
        [&](int i) {
            thread_local TransformScratch scratch;
            runtransform(jobs[size_t(i)], scratch);
        },
        jobs.front().inverse ? "Buffer C2R thread" : "Buffer R2C thread");
}

void runparallel(int count, int grain, const std::function<void(int, int)>& task)
{
    grain = std::max(grain, 1);
    const int parts = std::min((std::max(count, 0) + grain - 1) / grain, poolthreads());
    if (parts <= 1) {
        if (count > 0)
            task(0, count);
        return;
    }
    runtasks(parts, [&](int k) { task(int(qint64(count) * k / parts), int(qint64(count) * (k + 1) / parts)); });
}

TransformJob transformjob(bool inverse, float* timedata, float* spectrumdata, const float* window, int fftsize,
                          int overlap, int firstframe, int lastframe, int lowbin, int highbin)
{
    TransformJob job;
    job.inverse = inverse;
    job.timedata = timedata;
    job.spectrumdata = spectrumdata;
    job.window = window;
    job.fftsize = fftsize;
    job.overlap = overlap;
    job.firstframe = firstframe;
    job.lastframe = lastframe;
    job.lowbin = lowbin;
    job.highbin = highbin;
    return job;
}
