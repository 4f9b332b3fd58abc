// The object store: per-object arrays and the two value pools, the flag
// bits, the counters and the material and glow tables.  Allocated once at
// full capacity; objects are numbered from 1.  What an object's entries
// mean is known only to the views in scene/views.h.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "scene/kinds.h"

namespace qv {

constexpr int MAXOBJ = 275000;
constexpr int MAXDET = 2000000;
constexpr int MAXSDT = 2000000;
constexpr int MAXMAT = 249;
constexpr int MAXGLOW = 10;

// Flag bits of flag(n); the material number lives in the high half.
constexpr int FLATEND = 2;
constexpr int RIBBON = 4;
constexpr int SURFACE = 8;
constexpr int INMAT = 16;
constexpr int TRANSP = 32;
constexpr int HIDDEN = 64;
constexpr int INSIDE = 128;
constexpr int TRANSOPT1 = 256;
constexpr int VCOLOR = 512;
constexpr int MATCLIP = 1024;
constexpr int VTRANSP = 2048;

constexpr int MATSHIFT = 65536;  // flag(n) / MATSHIFT is the material number
inline int material_of(int flag) { return flag / MATSHIFT; }

struct Store {
    // Indexed by object number 1..nobj (entry 0 unused).
    Pool<Kind> type{MAXOBJ + 1};
    Pool<int32_t> flag{MAXOBJ + 1};
    Pool<int32_t> list{MAXOBJ + 1};
    Pool<int32_t> mist{MAXOBJ + 1};
    // detail(list(n) + k), k from 1, is det(n)[k - 1].
    Pool<float> detail{MAXDET};
    Pool<float> sdtail{MAXSDT};
    int nobj = 0, ndet = 0, mdet = 0;

    float* det(int n) { return &detail[static_cast<size_t>(list[n])]; }
    const float* det(int n) const { return &detail[static_cast<size_t>(list[n])]; }
    float* sdt(int n) { return &sdtail[static_cast<size_t>(mist[n])]; }
    const float* sdt(int n) const { return &sdtail[static_cast<size_t>(mist[n])]; }
    bool ok() const {
        return type.ok() && flag.ok() && list.ok() && mist.ok() && detail.ok() && sdtail.ok();
    }
};

struct Counters {
    int nsphere = 0, ncylind = 0, nplane = 0, nquad = 0, nmat = 0, nzclip = 0;
    int ntransp = 0, nhidden = 0, ninside = 0, nglow = 0, nlabel = 0, nvtrans = 0;
};

// The open material block, the material and glow tables.
struct Materials {
    int matopen = 0;
    float matclar = 0;
    float matopt = 0;
    int matsolid = 0;
    float solidrgb[3] = {0, 0, 0};
    int matcut = 0;
    int lastclip = 0;  // the latest solid was rejected by depth clipping
    int matobj[MAXMAT + 2] = {};
    int glowobj[MAXGLOW + 2] = {};
    float glowmax = 0;
};

}  // namespace qv
