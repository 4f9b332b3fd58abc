// The fog limits at the end of input, in image-space z, and their line in
// the end-of-input report.
#include "prepare/fog.h"

#include <string>

#include "prepare/end_of_input.h"
#include "scene/scene_state.h"

namespace qv {

void fog_limits(SceneState& st) {
    Fog& fc = st.fog;
    if (fc.fogtype < 0) return;
    const SceneLimits& nc = st.limits;
    fc.fogbackz = fc.fogback == 0 ? nc.zlo : fc.fogback * nc.backclip;
    if (fc.fogfront == 0)
        fc.fogfrontz = nc.zhi;
    else if (nc.frontclip < 1.0e37f)
        fc.fogfrontz = fc.fogfront * nc.frontclip;
    else
        fc.fogfrontz = fc.fogfront * st.matrices.scale;
    std::string label = fc.fogtype == 1 ? "Fog (exponential) limits, density:" : "Fog (linear) limits, density:";
    label.resize(34, ' ');
    fixed_line(st.err, " " + label + "  " + fmt_f(unscaled(st, fc.fogbackz), 10, 2) +
                           fmt_f(unscaled(st, fc.fogfrontz), 10, 2) + fmt_f(fc.fogden, 10, 2));
}

}  // namespace qv
