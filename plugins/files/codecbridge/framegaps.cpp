#include "framegaps.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Demuxers of bare streams, which give each packet they find the time after
// the one before: bytes skipped over take no time on that clock.
bool countedtimes(const QString& container)
{
    static const QStringList counted{QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("ac3"),
                                     QStringLiteral("eac3"), QStringLiteral("dts"), QStringLiteral("truehd"),
                                     QStringLiteral("mlp")};
    return counted.contains(container);
}

template <typename T> T median(std::vector<T> values)
{
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Beyond any file: 2^52 frames are thousands of years, 2^52 bytes petabytes.
// Values kept within it, and gaps that add up to no more, leave room for
// sums and differences.
constexpr qint64 farthest = qint64(1) << 52;

qint64 bounded(double value)
{
    return std::isnan(value) ? 0 : std::llround(std::clamp(value, -double(farthest), double(farthest)));
}

// The values and sizes of the first stream in a packet list, and the
// samples per unit of its timebase.
std::vector<std::pair<qint64, qint64>> readpacketlist(const QString& path, int samplerate, double* tick)
{
    std::vector<std::pair<qint64, qint64>> packets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return packets;
    static const QRegularExpression timebase(QStringLiteral("^#tb 0: (\\d+)/(\\d+)"));
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#'))) {
            const QRegularExpressionMatch match = timebase.match(line);
            if (match.hasMatch() && match.captured(2).toLongLong() > 0)
                *tick = match.captured(1).toDouble() * samplerate / match.captured(2).toDouble();
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(','));
        bool valueok = false, sizeok = false;
        if (fields.size() < 5 || fields[0].trimmed() != QLatin1String("0"))
            continue;
        const qint64 value = fields[3].trimmed().toLongLong(&valueok);
        const qint64 size = fields[4].trimmed().toLongLong(&sizeok);
        if (valueok && sizeok && size > 0)
            packets.emplace_back(bounded(double(value)), std::min<qint64>(size, qint64(1) << 32));
    }
    return packets;
}

} // namespace

QList<FrameGap> readframegaps(const QString& times, const QString& places, int samplerate, qint64 framebytes,
                              const QString& container, bool lostbeginning, int lostpackets)
{
    QList<FrameGap> gaps;
    double tick = 0; // samples per timestamp unit
    double unused = 0;
    const auto timed = readpacketlist(times, samplerate, &tick);
    const auto placed = readpacketlist(places, samplerate, &unused);
    if (samplerate < 1 || framebytes < 1)
        return gaps;
    struct Packet
    {
        qint64 at;
        qint64 frames;
        qint64 place = -1; // in the file; -1: not known
    };
    std::vector<Packet> packets;
    for (size_t i = 0; i < timed.size(); ++i)
        packets.push_back({bounded(double(timed[i].first) * tick), timed[i].second / framebytes,
                           placed.size() == timed.size() ? placed[i].first : -1});
    if (!(tick > 0 && std::isfinite(tick)) || packets.empty() || (packets.size() < 2 && !lostbeginning))
        return gaps;

    // A lost packet is as long as its neighbours; a timestamp rounded to a
    // millisecond is off by far less than half of one.
    std::vector<qint64> lengths;
    for (const Packet& p : packets)
        lengths.push_back(p.frames);
    const qint64 longest = *std::max_element(lengths.begin(), lengths.end());
    const qint64 typical = median(lengths);
    const qint64 least = std::max<qint64>(std::llround(samplerate * 0.002), typical / 2);

    // Packets that share a place came from one read (a page of the file);
    // the bytes from one place to the next held their audio and what went
    // missing after it. At the file's usual bytes per frame, those bytes
    // held `spare` frames more than were decoded of them.
    std::vector<size_t> run(packets.size()); // the first packet of each packet's run
    // Of each run, at its first packet: its bytes, frames and packets.
    std::vector<qint64> bytes(packets.size()), frames(packets.size()), count(packets.size());
    std::vector<qint64> perkiloframe;
    for (size_t i = 0; i < packets.size(); ++i) {
        run[i] = i > 0 && packets[i].place == packets[i - 1].place ? run[i - 1] : i;
        frames[run[i]] += packets[i].frames;
        ++count[run[i]];
        if (i + 1 < packets.size() && packets[i].place >= 0 && packets[i + 1].place > packets[i].place)
            bytes[run[i]] = packets[i + 1].place - packets[i].place;
    }
    for (size_t i = 0; i < packets.size(); ++i)
        if (bytes[i] > 0 && frames[i] > 0)
            perkiloframe.push_back(bytes[i] * 1024 / frames[i]);
    const double rate = perkiloframe.empty() ? 0 : median(perkiloframe) / 1024.0;
    std::vector<double> spare(packets.size());
    for (size_t i = 0; i < packets.size() && rate > 0; ++i)
        spare[i] = bytes[i] > 0 ? bytes[i] / rate - frames[i] : 0;
    // What went missing next to packet i: after the run before it, the one
    // before that (a packet may bear the place of the page it ends in) or its own.
    const auto missing = [&](size_t i) {
        std::vector<size_t> near{run[i], run[i - 1]};
        if (run[i - 1] > 0)
            near.push_back(run[run[i - 1] - 1]);
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        double sum = 0;
        for (size_t r : near)
            sum += std::max(0.0, spare[r]);
        return sum;
    };
    // The bytes a packet takes around run r: the mean of the four runs on
    // either side, without those that took over twice what the middle one
    // took (bytes lost there too). Rates vary: the whole file's would count
    // the louder part's packets as several each.
    const auto packetbytes = [&](size_t r) {
        std::vector<double> sizes;
        for (size_t x = r, k = 0; x > 0 && k < 4; ++k) {
            x = run[x - 1];
            if (bytes[x] > 0)
                sizes.push_back(double(bytes[x]) / double(count[x]));
        }
        for (size_t x = r + size_t(count[r]), k = 0; x < packets.size() && k < 4; ++k, x += size_t(count[x]))
            if (bytes[x] > 0)
                sizes.push_back(double(bytes[x]) / double(count[x]));
        const double middle = sizes.empty() ? 0 : median(sizes);
        double sum = 0;
        int taken = 0;
        for (double size : sizes)
            if (size <= 2 * middle) {
                sum += size;
                ++taken;
            }
        return taken > 0 ? sum / taken : 0.0;
    };

    const bool counted = countedtimes(container);
    qint64 written = 0;
    qint64 total = 0; // of the gaps
    qint64 expected = lostbeginning ? std::min<qint64>(0, packets.front().at) : packets.front().at;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Packet& p = packets[i];
        const qint64 step = p.at - expected;
        qint64 gap = 0;
        if (i == 0 || rate <= 0) {
            // Nothing to weigh it by: no more than the packets given up on
            // could have held (the decoder tells of each once or twice).
            if (lostpackets > 0 && step >= least && step <= qint64(lostpackets) * longest + least)
                gap = step;
        } else if (step >= least && missing(i) >= step / 4.0) {
            gap = step; // bytes went missing that held a good part of it
        }
        // On a counted clock a lost packet takes the time of one, though a
        // damage can have merged several into it, and bytes skipped take
        // none: the bytes of the run before tell how many whole packets it
        // held. Without a loss in the times, fewer than a few more are the
        // sizes of packets varying. The first run is short of its bytes by
        // the decoder's delay, and its rate is the encoder's beginning.
        if (counted && i > 0 && run[i] == i && run[i - 1] > 0) {
            const size_t before = run[i - 1];
            const double size = bytes[before] > 0 ? packetbytes(before) : 0;
            const qint64 held = size > 0 ? bounded(std::round(bytes[before] / size) * typical) - frames[before] : 0;
            if (gap > 0 || held >= 3 * typical)
                gap = std::max(gap, held);
        }
        gap = std::min(gap, farthest - total);
        total += gap;
        if (gap > 0)
            gaps.append({written, gap});
        written += p.frames;
        expected = p.at + p.frames;
    }
    return gaps;
}

bool insertframegaps(const QString& path, qint64 framebytes, const QList<FrameGap>& gaps, QString* error,
                     const std::function<bool(qint64 done, qint64 total)>& going)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return false;
    }
    const qint64 oldframes = file.size() / framebytes;
    qint64 added = 0;
    for (const FrameGap& gap : gaps)
        added += gap.frames;
    if (!file.resize((oldframes + added) * framebytes)) {
        *error = file.errorString();
        return false;
    }
    // From the end, each stretch moves up by the gaps before it, then its
    // gap is cleared: nothing is overwritten before it has moved.
    std::vector<char> block(1 << 20);
    const qint64 total = (oldframes - gaps.front().at) * framebytes;
    qint64 done = 0;
    for (qsizetype i = gaps.size() - 1; i >= 0; --i) {
        const qint64 first = gaps[i].at * framebytes;
        const qint64 end = (i + 1 < gaps.size() ? gaps[i + 1].at : oldframes) * framebytes;
        const qint64 shift = added * framebytes;
        for (qint64 to = end; to > first;) {
            if (!going(done, total)) {
                error->clear();
                return false;
            }
            const qint64 bytes = std::min<qint64>(qint64(block.size()), to - first);
            to -= bytes;
            if (!file.seek(to) || file.read(block.data(), bytes) != bytes || !file.seek(to + shift)
                || file.write(block.data(), bytes) != bytes) {
                *error = file.errorString();
                return false;
            }
            done += bytes;
        }
        added -= gaps[i].frames;
        std::fill(block.begin(), block.end(), 0);
        for (qint64 at = first + added * framebytes, left = gaps[i].frames * framebytes; left > 0;) {
            const qint64 bytes = std::min<qint64>(qint64(block.size()), left);
            if (!file.seek(at) || file.write(block.data(), bytes) != bytes) {
                *error = file.errorString();
                return false;
            }
            at += bytes;
            left -= bytes;
        }
    }
    if (!file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
