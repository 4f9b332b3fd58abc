// The object store: per-object arrays and the two value pools, the flag
// bits, the counters and the material and glow tables.  The arrays start
// at the format's old capacities and grow with the scene, within the run's
// memory ceiling; objects are numbered from 1.  What an object's entries
// mean is known only to the views in scene/views.h.
#pragma once

#include <cstdint>

#include "core/growable.h"
#include "core/pages_ahead.h"
#include "scene/kinds.h"

namespace qv {

// Capacities the arrays start with; they grow beyond them on demand.
constexpr int MAXOBJ = 275000;
constexpr int MAXDET = 2000000;
constexpr int MAXSDT = 2000000;
constexpr int MAXMAT = 249;
constexpr int MAXGLOW = 10;  // a limit of the format, not of memory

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
    explicit Store(MemoryCeiling* c = nullptr)
        : type(c, MAXOBJ + 1), flag(c, MAXOBJ + 1), list(c, MAXOBJ + 1), mist(c, MAXOBJ + 1), detail(c, MAXDET),
          sdtail(c, MAXSDT) {}

    // Indexed by object number 1..nobj (entry 0 unused).
    Grow<Kind> type;
    Grow<int32_t> flag;
    Grow<int32_t> list;
    Grow<int32_t> mist;
    // detail(list(n) + k), k from 1, is det(n)[k - 1].
    Grow<float> detail;
    Grow<float> sdtail;
    int nobj = 0, ndet = 0, mdet = 0;
    PagesAhead* ahead = nullptr;  // while the scene is read on several threads

    // Room for object numbers up to n: false when memory refuses it.
    bool fit_objects(size_t n) { return type.fit(n + 1) && flag.fit(n + 1) && list.fit(n + 1) && mist.fit(n + 1); }
    // The objects the arrays hold now.
    size_t object_capacity() const { return type.size() - 1; }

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
    explicit Materials(MemoryCeiling* c = nullptr) : matobj(c, MAXMAT + 2) {}

    int matopen = 0;
    float matclar = 0;
    float matopt = 0;
    int matsolid = 0;
    float solidrgb[3] = {0, 0, 0};
    int matcut = 0;
    int lastclip = 0;  // the latest solid was rejected by depth clipping
    Grow<int32_t> matobj;  // the material record of each material number
    int glowobj[MAXGLOW + 2] = {};
    float glowmax = 0;
};

}  // namespace qv
