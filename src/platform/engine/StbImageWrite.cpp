// The one place that compiles the single-header PNG writer of the texture and the screenshots.
// Pictures are never decoded by a single-header library: see picture/.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
