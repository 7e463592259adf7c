#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

namespace quovex::test {

// A real baseline JPEG of `size`, one mid-grey channel, a few bytes per
// 8 x 8 block: a picture far too large to decode at full size that still
// costs little disk.
QByteArray uniformGreyJpeg(QSize size);

// A PNG of `size` filled with `colour`.
QByteArray solidPng(QSize size, QColor colour);

// A PNG whose header claims `size` and whose pixels are missing.
QByteArray pngClaimingSize(QSize size);

}  // namespace quovex::test
