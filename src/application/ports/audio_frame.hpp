#pragma once

namespace zorvik {

// One stereo sample frame of the soundtrack; full scale is +-1.0.
struct AudioFrame {
    double left = 0.0;
    double right = 0.0;
};

}  // namespace zorvik
