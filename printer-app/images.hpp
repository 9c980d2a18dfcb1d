// Image-file jobs (PNG, JPEG, GIF, TIFF, WebP, BMP, HEIF, AVIF), read by the library itself.
#pragma once

#include <pappl/pappl.h>

namespace inkless::app {

// The printer's own format, which image files are turned into by print_image_file.
inline constexpr const char* kPrinterFormat = "application/vnd.niimbot-raster";

// The image types the library reads.
inline constexpr const char* kImageTypes[] = {"image/png",  "image/jpeg", "image/gif",
                                              "image/tiff", "image/webp", "image/bmp",
                                              "image/heic", "image/avif"};

// The filter from each image type to kPrinterFormat: the image printed pixel for pixel, turned
// as orientation-requested asks, each copy a label (an image wider than the printhead prints its
// middle). An image longer than
// the printer's longest label is refused before it is decoded. The job holds the printer's link
// throughout.
bool print_image_file(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace inkless::app
