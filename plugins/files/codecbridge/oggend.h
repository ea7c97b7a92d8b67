#pragma once
// Whether an Ogg file ends as a stream ends, read without the converter. The
// converter takes an Ogg stream's length from the time of its last page, so
// a file cut short looks whole to it; only the end-of-stream flag of the
// last page tells that nothing is missing.
#include <QString>

// True when the file at path is Ogg and its last page is cut or does not end
// the stream.
bool oggunended(const QString& path);
