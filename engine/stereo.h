#pragma once

// One stereo sample, as the effects take and return it.
struct stereo {
    double left = 0.0;
    double right = 0.0;
};
