#pragma once
// Where a damaged file lost audio. The decoder drops a packet it cannot
// decode, and the demuxer skips bytes it cannot read; the raw output closes
// up over both, moving everything after it earlier. The converter lists
// every decoded packet twice (its "framecrc" format: "stream, N, N, value,
// size, hash"): once with the packet's timestamp, once with where it lay in
// the file, each put in the place of the duration (the lists' own times only
// count, so that their writer keeps the values as they are). A jump of the
// timestamps ahead of what was decoded is a gap when bytes went missing
// there that could have held much of it, filled here with silence of its own
// length so that the rest keeps its time; a damaged timestamp jumps over no
// missing bytes. Streams without timestamps of their own (whose demuxer
// counts the packets it finds) show a loss only in the bytes, which measure
// it in whole packets of the size of those around it.
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

struct FrameGap
{
    qint64 at = 0;     // where the gap begins, in frames of the raw output as written
    qint64 frames = 0; // how long it is
};

// The gaps in the packet lists at `times` and `places` of a stream whose samples are
// `framebytes` bytes a frame at `samplerate`, demuxed from the converter's
// format `container`. Timestamps that wander by less than a few milliseconds
// (containers that count in milliseconds) are no gap. The stream's clock
// starts at 0; its first packet may lie later without a loss (a decoder that
// takes packets to begin), so audio before the first packet counts as lost
// only when `lostbeginning`, and then as no more than the `lostpackets`
// packets that the decoder gave up on could have held.
QList<FrameGap> readframegaps(const QString& times, const QString& places, int samplerate, qint64 framebytes, const QString& container,
                              bool lostbeginning, int lostpackets);

// Inserts each gap into the raw file at `path` as silence, in place (the host
// holds the file open). False, with the reason, when the file cannot grow;
// false without one when going(done, total) (in bytes moved) said to stop:
// then the file is whole only before the first gap.
bool insertframegaps(const QString& path, qint64 framebytes, const QList<FrameGap>& gaps, QString* error,
                     const std::function<bool(qint64 done, qint64 total)>& going);
