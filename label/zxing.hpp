// ZXing's reader as this code uses it, whichever release the machine has: 1.x calls its options
// DecodeHints and gives UTF-8 text only when asked; 2.x calls them ReaderOptions.
#pragma once

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>

namespace inkless::label {
#if ZXING_VERSION_MAJOR >= 2
using ZXingOptions = ZXing::ReaderOptions;
#else
using ZXingOptions = ZXing::DecodeHints;
#endif
}  // namespace inkless::label
