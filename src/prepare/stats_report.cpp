// The triangle classification (ribbon triangles of a strip, surface
// triangles with their own normals) and the run statistics report.  Reads
// the store and the counters; writes the RIBBON and SURFACE flag bits.
#include <string>

#include "prepare/end_of_input.h"
#include "scene/scene_state.h"
#include "scene/views.h"

namespace qv {

namespace {

// Vertex 1 of triangle i repeats, coordinate by coordinate, vertex 2 or 3
// of the triangle before; vertex 3 repeats vertex 2 or 1 of the one after.
bool ribbon(const Store& s, int i) {
    const CTriangle t(s.det(i)), b(s.det(i - 1)), a(s.det(i + 1));
    for (int k = 0; k < 3; ++k) {
        if (t.vertex(0)[k] != b.vertex(1)[k] && t.vertex(0)[k] != b.vertex(2)[k]) return false;
        if (t.vertex(2)[k] != a.vertex(1)[k] && t.vertex(2)[k] != a.vertex(0)[k]) return false;
    }
    return true;
}

void separator(SceneState& st) { FreeLine(st.err).text("-------------------------------"); }

// A count too wide for its field (a hundred million objects and more) is
// written in full after a blank, never as asterisks.
void count_line(SceneState& st, const char* label19, long n) {
    const std::string digits = std::to_string(n);
    fixed_line(st.err, std::string("  ") + label19 + (digits.size() <= 8 ? fmt_i(n, 8) : " " + digits));
}

}  // namespace

float unscaled(const SceneState& st, float v) { return v * st.matrices.tmat(4, 4) / st.matrices.scale; }

void classify_triangles(SceneState& st) {
    if (st.header.iphong == 0) return;
    Store& s = st.store;
    for (int i = 1; i < s.nobj; ++i) {
        if (s.type[i] != Kind::triangle) continue;
        if (s.type[i + 1] == Kind::normals && !(s.flag[i + 1] & HIDDEN)) {
            s.flag[i] |= SURFACE;
            continue;
        }
        if (i > 1 && s.type[i - 1] == Kind::triangle && s.type[i + 1] == Kind::triangle && ribbon(s, i))
            s.flag[i] |= RIBBON;
    }
}

void count_table(SceneState& st) {
    const Store& s = st.store;
    const Counters& c = st.counters;
    int ntri = 0, nribbon = 0, nsurface = 0;
    for (int i = 1; i <= s.nobj; ++i) {
        if (s.type[i] != Kind::triangle) continue;
        ++ntri;
        if (s.flag[i] & RIBBON) ++nribbon;
        if (s.flag[i] & SURFACE) ++nsurface;
    }

    separator(st);
    const struct {
        const char* label;
        long n;
    } rows[] = {
        {"spheres           =", c.nsphere},  {"cylinders         =", c.ncylind},
        {"planes            =", c.nplane},   {"plain triangles   =", ntri - nribbon - nsurface},
        {"ribbon triangles  =", nribbon},    {"surface triangles =", nsurface},
        {"quadric surfaces  =", c.nquad},    {"special materials =", c.nmat},
        {"Z-clipped objects =", c.nzclip},   {"transparent objs  =", c.ntransp},
        {"hidden surfaces   =", c.nhidden},  {"inside surfaces   =", c.ninside},
    };
    for (const auto& r : rows)
        if (r.n != 0) count_line(st, r.label, r.n);
    count_line(st, "total objects     =", s.nobj);
    separator(st);

    if (c.nglow > 0) count_line(st, "glow lights       =", c.nglow);
}

void label_report(SceneState& st) {
    const Store& s = st.store;
    const Counters& c = st.counters;
    if (st.options.wantlabels) {
        count_line(st, "PostScript labels =", c.nlabel);
        separator(st);
    } else if (c.nlabel != 0) {
        count_line(st, "labels (ignored)  =", c.nlabel);
        separator(st);
    }

    if (st.options.verbose) {
        // The capacities in force: the old ones until a scene outgrows them.
        FreeLine(st.err).text("ndet  =").integer(s.ndet).text(" MAXDET=").integer(static_cast<long>(s.detail.size()));
        if (st.header.shadow)
            FreeLine(st.err).text("mdet  =").integer(s.mdet).text(" MAXSDT=").integer(static_cast<long>(s.sdtail.size()));
    }
}

}  // namespace qv
