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
    Grow<Kind> type;     // the record kind of each object
    Grow<int32_t> flag;  // its flag bits, and material number * MATSHIFT
    Grow<int32_t> list;  // where its image-view entries start in detail (0-based)
    Grow<int32_t> mist;  // where its light-view entries start in sdtail (0-based)
    // The value pools: detail(list(n) + k), k from 1, is det(n)[k - 1];
    // sdtail the same through mist.
    Grow<float> detail;  // image-view entries (drawn pixels, image depth)
    Grow<float> sdtail;  // light-view entries, written only with shadows on
    int nobj = 0;        // objects stored, the highest number in use
    int ndet = 0;        // detail entries in use: where the next object's start
    int mdet = 0;        // sdtail entries in use, the same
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

// What the input counted, for the report and the later phases.
struct Counters {
    int nsphere = 0;  // spheres stored, their inner surfaces included
    int ncylind = 0;  // cylinders stored, flat-ended ones and inner surfaces too
    int nplane = 0;   // planes stored
    int nquad = 0;    // quadrics stored
    int nmat = 0;     // materials so far; the open one is number nmat
    int nzclip = 0;   // solids rejected by depth clipping
    int ntransp = 0;  // objects stored transparent (TRANSP)
    int nhidden = 0;  // triangles marked HIDDEN as facing away (input mode 4)
    int ninside = 0;  // INSIDE objects: far sides stored, facing-away triangles
    int nglow = 0;    // glow lights, at most MAXGLOW
    int nlabel = 0;   // label records handed on
    int nvtrans = 0;  // vertex-transparency records; > 0 draws every tile layered
};

// The open material block, the material and glow tables.
struct Materials {
    explicit Materials(MemoryCeiling* c = nullptr) : matobj(c, MAXMAT + 2) {}

    int matopen = 0;     // 1 while a material block is open (until a type 9 record)
    float matclar = 0;   // the open material's clarity, 0 opaque .. 1 clear
    float matopt = 0;    // its transparency option as read (1 and 2 have a meaning)
    int matsolid = 0;    // 1 when it gave a SOLID colour
    float solidrgb[3] = {0, 0, 0};  // that colour, red, green, blue
    int matcut = 0;      // 1 when it gave FRONTCLIP or BACKCLIP (its own clipping)
    int lastclip = 0;    // the latest solid was rejected by depth clipping
    Grow<int32_t> matobj;  // the object number of the record of material 1..nmat
    int glowobj[MAXGLOW + 2] = {};  // the object number of glow light 1..nglow
    float glowmax = 0;   // the greatest glow strength met
};

}  // namespace qv
