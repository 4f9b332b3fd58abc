// The end of input: the centring suggestion, the depth range and clipping
// lines, the fog limits, the triangle classification, the ambient share
// raised by the strongest glow light, and the statistics report.
#include <string>

#include "prepare/end_of_input.h"

#include "prepare/fog.h"
#include "scene/scene_state.h"

namespace qv {

namespace {

// The translation row that would put the middle of the scene box at the
// view's origin.
void centring(SceneState& st) {
    const SceneLimits& nc = st.limits;
    const Matrices& m = st.matrices;
    float x = (nc.xmin + nc.xmax) * 0.5f, y = (nc.ymin + nc.ymax) * 0.5f, z = (nc.zmin + nc.zmax) * 0.5f;
    transf(m, st.err, x, y, z);
    const float t1 = m.tmat(4, 1) - x * m.tmat(4, 4);
    float t2 = m.tmat(4, 2) - y * m.tmat(4, 4);
    const float t3 = m.tmat(4, 3) - z * m.tmat(4, 4);
    if (st.options.yflip) t2 = -t2;  // the header flipped the view's second column
    FreeLine(st.err).text("To center objects in rendered scene, change translation to:");
    FreeLine(st.err).real(t1).real(t2).real(t3);
}

void depth_lines(SceneState& st) {
    const SceneLimits& nc = st.limits;
    fixed_line(st.err, " Z limits (unscaled) before clipping:" + fmt_f(unscaled(st, nc.zlo), 10, 2) +
                           fmt_f(unscaled(st, nc.zhi), 10, 2));
    std::string label = "Z-clipping limits:";
    label.resize(36, ' ');
    const std::string front = nc.frontclip == 1.0e37f ? "      none" : fmt_f(unscaled(st, nc.frontclip), 10, 2);
    fixed_line(st.err, " " + label + fmt_f(unscaled(st, nc.backclip), 10, 2) + front);
}

}  // namespace

void end_of_input(SceneState& st) {
    centring(st);
    depth_lines(st);
    if (st.options.verbose) FreeLine(st.err).text("Scale: ").real(st.matrices.scale);
    fog_limits(st);
    classify_triangles(st);
    st.header.ambien = st.header.ambien + st.mat.glowmax * st.header.ambien;
    count_table(st);
}

}  // namespace qv
