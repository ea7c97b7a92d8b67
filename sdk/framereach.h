#pragma once
// Which frames reach the samples of an area. Frame f, centred on sample
// f x hop, synthesises the two hops around its centre, so sample n is the sum
// of frames floor(n / hop) and the one after it: an area rounded to frames at
// its ends loses its last samples, and its first ones when it starts late in
// a hop. What the host deletes of a selection, and what a filter edits over a
// whole layer, are these frames instead.
#include <QRectF>

#include <cmath>

#include "rounding.h"

// The area widened in time from the frame at or before its first sample to
// the one after its last: rounding its ends to frames gives [first, last + 1).
// An area of no time, or a grid without a hop, stays as it is.
inline QRectF framesreaching(const QRectF& area, int samplerate, int hop)
{
    if (hop <= 0 || samplerate <= 0 || !(area.width() > 0))
        return area;
    const double perframe = double(samplerate) / hop;
    const double first = std::floor(double(roundhalfup64(area.x() * samplerate)) / hop);
    const double last = std::ceil(double(roundhalfup64((area.x() + area.width()) * samplerate)) / hop);
    return QRectF(first / perframe, area.y(), (last + 1 - first) / perframe, area.height());
}
