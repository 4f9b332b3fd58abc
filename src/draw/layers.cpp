// rank: the up to three surface layers of one pixel.  Slot 2 (the third)
// only ever holds an opaque surface; at most two transparent ones are kept.
// Reads the flag words of the store; writes the layer record.
#include "draw/layers.h"

namespace qv {

namespace {

void put(Layers& t, int s, int n, float z, const float N[3], const Weights& w) {
    t.ilayer[s] = n;
    t.zlayer[s] = z;
    t.nlayer[s][0] = N[0];
    t.nlayer[s][1] = N[1];
    t.nlayer[s][2] = N[2];
    t.w[s] = w;
}

void copy(Layers& t, int from, int to) { put(t, to, t.ilayer[from], t.zlayer[from], t.nlayer[from], t.w[from]); }

// Push 2 to 3: an opaque (or empty) second surface becomes the third; a
// transparent one is dropped.
void push23(const SceneState& st, Layers& t) {
    const int n2 = t.ilayer[1];
    if (n2 == 0 || !(st.store.flag[n2] & TRANSP)) copy(t, 1, 2);
}

int material_in(const SceneState& st, const Layers& t, int s) {
    return t.ilayer[s] == 0 ? 0 : material_of(st.store.flag[t.ilayer[s]]);
}

}  // namespace

float rank(const SceneState& st, Layers& t, int n, float z, const float N[3], const Weights& w) {
    const int flag = st.store.flag[n];
    if (!(flag & TRANSOPT1)) {
        if (z > t.zlayer[0]) {
            push23(st, t);
            copy(t, 0, 1);
            put(t, 0, n, z, N, w);
        } else if (z > t.zlayer[1]) {
            push23(st, t);
            put(t, 1, n, z, N, w);
        } else if (!(flag & TRANSP)) {
            put(t, 2, n, z, N, w);
        }
    } else {
        // Single-layer transparency: of one material only the nearest surface counts.
        const int m = material_of(flag);
        if (z > t.zlayer[0]) {
            if (m == material_in(st, t, 0)) {
                put(t, 0, n, z, N, w);
            } else {
                push23(st, t);
                copy(t, 0, 1);
                put(t, 0, n, z, N, w);
            }
        } else if (z > t.zlayer[1]) {
            if (m == material_in(st, t, 0)) {
                // no change
            } else if (m == material_in(st, t, 1)) {
                put(t, 1, n, z, N, w);
            } else {
                push23(st, t);
                put(t, 1, n, z, N, w);
            }
        }
    }
    return t.zlayer[2];
}

}  // namespace qv
