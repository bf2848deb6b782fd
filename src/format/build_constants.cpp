// The build constants as the stub is linked: no blocks expected yet. The
// packager overwrites this struct in each packaged copy, found by its marker.
#include "format/build_constants.h"

#include "base/platform.h"

// The marker is spelled from BUILD_MARKER one byte at a time so that the
// literal itself never lands in the image: the marker stands there once.
volatile BuildConstants build_constants = {
    {BUILD_MARKER[0], BUILD_MARKER[1], BUILD_MARKER[2], BUILD_MARKER[3], BUILD_MARKER[4], BUILD_MARKER[5],
     BUILD_MARKER[6], BUILD_MARKER[7], BUILD_MARKER[8], BUILD_MARKER[9], BUILD_MARKER[10], BUILD_MARKER[11],
     BUILD_MARKER[12], BUILD_MARKER[13], BUILD_MARKER[14], BUILD_MARKER[15]},
    0,
    0,
    u"Hull",
    BUILT_IN_EXE_NAME,
};
